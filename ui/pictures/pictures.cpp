/*
 * Takes the pictures from the real windows, running them against an in-memory directory tree and a
 * fixed list of volumes. renderPictures() puts these in place before it creates the main window,
 * grabs the windows one after another, then puts back what it replaced. One main window serves all
 * the pictures, so their order counts: a later one starts from the directory and the check boxes
 * that the steps before it left.
 */
#include "ui/pictures/pictures.h"

#include "engine/io_error.h"
#include "engine/platform/filesystem.h"
#include "engine/settings_record.h"
#include "ui/app/message_box.h"
#include "ui/app/paths.h"
#include "ui/app/volumes.h"
#include "ui/forms/start_button_display.h"
#include "ui/unit1.h"
#include "ui/unit2.h"

#include <QApplication>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace veltrano {

namespace {

// A path below the root, from its names.
std::string pathOf(std::initializer_list<const char*> names)
{
    std::string path = rootPath();
    for (const char* name : names)
        path = childPath(path, name);
    return path;
}

// The made-up tree: every directory with its subdirectories.
const std::map<std::string, std::set<std::string>>& tree()
{
    // Built on first use and not changed afterwards, so a directory's place in the map stays the
    // same; directoryIdentity relies on that.
    static const std::map<std::string, std::set<std::string>> directories = [] {
        const std::vector<std::vector<const char*>> leaves = {
            {"Музыка", "Аквариум"},
            {"Музыка", "Алиса"},
            {"Музыка", "ДДТ"},
            {"Музыка", "Кино", "1986 - Ночь"},
            {"Музыка", "Кино", "1988 - Группа крови"},
            {"Музыка", "Кино", "1989 - Звезда по имени Солнце"},
            {"Музыка", "Наутилус Помпилиус"},
            {"Музыка", "Пикник"},
            {"Музыка", "Сплин"},
            {"Музыка", "Чайф"},
            {"Музыка", "Сборники", "Лучшие песни восьмидесятых, том первый"},
            {"Документы"},
        };
        std::map<std::string, std::set<std::string>> made;
        for (const auto& names : leaves) {
            std::string walked = rootPath();
            // Indexing alone inserts an empty set, which makes the root a key even before a name
            // is added to it. Together with the same step after each name, every prefix of a leaf
            // becomes a directory: Музыка, Кино, 1986 - Ночь gives four keys, the root included,
            // and the album, with nothing in it, is listed as empty instead of raising ENOENT.
            made[walked];
            for (const char* name : names) {
                made[walked].insert(name);
                walked = childPath(walked, name);
                made[walked];
            }
        }
        return made;
    }();
    return directories;
}

// The made-up tree in front of the real file system: the windows list it, find no settings
// file and touch nothing real.
class PictureFileSystem : public ForwardingFileSystem {
public:
    PictureFileSystem() : ForwardingFileSystem(osFileSystem()) {}

    bool fileExists(const std::string&) override { return false; }
    bool pathExists(const std::string& path) override { return tree().count(path) != 0; }
    std::vector<DirEntry> listDirectory(const std::string& path) override
    {
        // The keys are spelled as childPath made them, so a separator at the end of the request
        // has to go before the lookup.
        const auto found = tree().find(withoutTrailingSeparator(path));
        if (found == tree().end())
            throw IoError(ENOENT, "open directory '" + path + "'");
        // The two dot entries come first in every listing, the root's and an empty directory's
        // too, so code that reads listings must skip them here as it does on a disk.
        std::vector<DirEntry> entries = {{".", kAttributeDirectory}, {"..", kAttributeDirectory}};
        for (const std::string& name : found->second)
            entries.push_back({name, kAttributeDirectory});
        return entries;
    }
    FileIdentity directoryIdentity(const std::string& path) override
    {
        const auto found = tree().find(path);
        if (found == tree().end())
            throw IoError(ENOENT, "stat '" + path + "'");
        FileIdentity identity;
        identity.volume = 1;
        // The position in the sorted map serves as the node number: the first key gets 2, the
        // second 3. Two directories thus never share an identity, and asking again for the same
        // one gives the same answer.
        identity.node = static_cast<std::uint64_t>(std::distance(tree().begin(), found)) + 2;
        return identity;
    }
    std::string programPath() override { return pathOf({"Программы", "Veltrano", "veltrano"}); }
    bool isWritableDirectory(const std::string&) override { return true; }
    bool isInstalledProgramDirectory(const std::string&) override { return false; }
    void setCurrentDirectory(const std::string&) override {}
};

// What a run and a settings window may change, put back afterwards.
class SettingsGuard {
public:
    // The record is saved and put back as raw bytes, which holds only while TSettingsRecord is a
    // plain record without members that own memory. Being a destructor's work, the way back also
    // runs when an exception ends the rendering.
    SettingsGuard() { std::memcpy(&m_saved, &Settings, sizeof m_saved); }
    ~SettingsGuard() { std::memcpy(&Settings, &m_saved, sizeof m_saved); }

private:
    TSettingsRecord m_saved;
};

QImage shot(QWidget& window)
{
    window.show();
    // The window is made the active one so that it is drawn as a window in use.
    QApplication::setActiveWindow(&window);
    // Lists lay out their rows, and so find their scroll bars, on a zero timer.
    for (int round = 0; round < 3; ++round)
        QApplication::processEvents();
    return window.grab().toImage();
}

// The image of the modal box that show() opens, taken while it is open.
QImage shotOfModalBox(const std::function<void()>& show)
{
    QImage image;
    // The timer has to be set before show(), which does not return while the box is open: it fires
    // in the box's own event loop, takes the image and closes the box, and that lets show()
    // return. The captured image is still alive then, as this function is waiting in show(). With
    // no modal widget active the image stays null.
    QTimer::singleShot(0, [&image] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box)
            return;
        image = box->grab().toImage();
        box->close();
    });
    show();
    return image;
}

} // namespace

std::vector<Picture> renderPictures()
{
    // The order of these three matters on the way out: Settings is put back first, then the file
    // system in force, and files goes last because the scope refers to it.
    PictureFileSystem files;
    ScopedFileSystem scope(files);
    SettingsGuard settings;
    const VolumeSource previousVolumes = setVolumeSource([] {
        const std::string stick = pathOf({"Флешка"});
        return std::vector<Volume>{
            {rootPath(), QString::fromStdString(rootPath()), false},
            {stick, QStringLiteral("Флешка (%1)").arg(QString::fromStdString(stick)), false}};
    });
    std::vector<Picture> pictures;
    {
        // The window is held by a pointer declared outside the recorder's block, since the
        // recorder is wanted for the construction only while the window lives on. The outer block
        // destroys the window before the previous volume source returns.
        std::unique_ptr<TForm1> main;
        {
            MessageBoxRecorder quiet; // the first start's notice that defaults are in use
            main = std::make_unique<TForm1>();
        }
        main->JvDirectoryListBox1->setDirectory(pathOf({"Музыка"}));
        pictures.push_back({QStringLiteral("main-window"), shot(*main)});

        {
            TForm2 form(main.get());
            pictures.push_back({QStringLiteral("settings-window"), shot(form)});
        }

        pictures.push_back(
            {QStringLiteral("about-box"), shotOfModalBox([&main] { main->ShowAbout(); })});

        // A run over a whole artist, subdirectories included, at its second album.
        StartButtonDisplay display(main->controls(), form1::JvSpeedButton1);
        main->JvCheckBox2->setChecked(false);
        main->JvDirectoryListBox1->setDirectory(pathOf({"Музыка", "Кино"}));
        // No run takes place: the display's setters are called by hand with a file name that the
        // tree does not hold.
        display.setStartEnabled(false);
        display.setStartCaption(
            pathOf({"Музыка", "Кино", "1988 - Группа крови", "01 - Группа крови.mp3"}));
        // The setters only mark the change as owed, so finish() is what repaints the window with
        // it.
        display.finish();
        pictures.push_back({QStringLiteral("run-in-progress"), shot(*main)});
        display.restore();
        main->close();
    }
    setVolumeSource(previousVolumes);
    return pictures;
}

} // namespace veltrano
