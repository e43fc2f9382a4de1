// veltrano-pictures.exe OUTPUT-DIRECTORY: the pictures of the Win32 windows that the README shows
// (docs/windows-*.png), as BMP files that scripts/screenshots turns into PNG: the main window
// over a made-up music tree, the settings window, the About box and a run in progress. Each is
// taken from the window's own device context (BitBlt), title bar included, as drawn under Wine
// on the display it is given; with the same prefix, fonts and display they come out the same
// each time.

#include "engine/platform/filesystem.h"
#include "engine/settings_record.h"
#include "ui/forms/guard.h"
#include "ui/forms/start_button_display.h"
#include "ui/win32/desktop.h"
#include "ui/win32/forms.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace veltrano;

namespace {

const char* const kTree[] = {
    "C:\\Музыка",
    "C:\\Музыка\\Аквариум",
    "C:\\Музыка\\ДДТ",
    "C:\\Музыка\\Кино",
    "C:\\Музыка\\Кино\\1986 - Ночь",
    "C:\\Музыка\\Кино\\1988 - Группа крови",
    "C:\\Музыка\\Наутилус Помпилиус",
    "C:\\Музыка\\Сборники",
};

void makeTree()
{
    for (const char* directory : kTree)
        CreateDirectoryW(win32::wideText(directory).c_str(), nullptr);
}

// The window as the screen shows it, title bar and frame included, as a 24-bit BMP file.
bool save(HWND window, const std::string& path)
{
    RedrawWindow(window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
    win32::processPendingMessages();
    RECT frame;
    GetWindowRect(window, &frame);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    HDC source = GetWindowDC(window);
    HDC memory = CreateCompatibleDC(source);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height; // bottom-up, as a BMP file holds it
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY);
    GdiFlush();
    const DWORD stride = static_cast<DWORD>((width * 3 + 3) & ~3);
    const DWORD size = stride * static_cast<DWORD>(height);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(file) + sizeof(info.bmiHeader);
    file.bfSize = file.bfOffBits + size;
    info.bmiHeader.biSizeImage = size;
    const bool written = runGuarded([&] {
        const auto out = fileSystem().createTruncate(path);
        out->writeAt(0, &file, sizeof(file));
        out->writeAt(sizeof(file), &info.bmiHeader, sizeof(info.bmiHeader));
        out->writeAt(file.bfOffBits, bits, size);
        out->close();
    });
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, source);
    return written;
}

std::string g_aboutPath;

// Takes the picture of this thread's open message box, then closes it.
void CALLBACK takeBox(HWND, UINT, UINT_PTR timer, DWORD)
{
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM) -> BOOL {
            wchar_t name[16] = {};
            GetClassNameW(window, name, 16);
            if (std::wcscmp(name, L"#32770") != 0 || !IsWindowVisible(window))
                return TRUE;
            save(window, g_aboutPath);
            PostMessageW(window, WM_COMMAND, IDOK, 0);
            return FALSE;
        },
        0);
    KillTimer(nullptr, timer);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: veltrano-pictures OUTPUT-DIRECTORY\n");
        return 2;
    }
    const std::string out = argv[1];
    // The program as if it lay in a directory without a settings file: the windows show their
    // designed state, whatever lies beside this program.
    win32::ProgramElsewhere files("C:\\veltrano-pictures\\veltrano.exe");
    ScopedFileSystem scope(files);
    makeTree();
    // The first start's notice that defaults are in use is not pictured.
    win32::setBoxPresenter([](const win32::BoxShown&) {});
    win32::installWarningBox();
    const auto main = createMainWindow("veltrano-pictures");
    if (!main)
        return 1;
    win32::Controls& controls = main->win32Controls();
    controls.setDirectory(form1::JvDirectoryListBox1, "C:\\Музыка");
    main->show();
    bool saved = save(main->handle(), out + "\\windows-main-window.bmp");
    {
        TForm2 settings(*main);
        settings.show();
        saved = save(settings.handle(), out + "\\windows-settings-window.bmp") && saved;
    }
    g_aboutPath = out + "\\windows-about-box.bmp";
    win32::setBoxPresenter({});
    SetTimer(nullptr, 0, 200, takeBox);
    main->ShowAbout();

    // A run over a whole artist, subdirectories included, at its second album.
    StartButtonDisplay display(controls, form1::JvSpeedButton1);
    controls.setChecked(form1::JvCheckBox2, false);
    controls.setDirectory(form1::JvDirectoryListBox1, "C:\\Музыка\\Кино");
    display.setStartEnabled(false);
    display.setStartCaption("C:\\Музыка\\Кино\\1988 - Группа крови\\01 - Группа крови.mp3");
    display.finish();
    saved = save(main->handle(), out + "\\windows-run-in-progress.bmp") && saved;
    display.restore();
    return saved ? 0 : 1;
}
