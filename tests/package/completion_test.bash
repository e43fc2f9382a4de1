#!/usr/bin/env bash
# Usage: completion_test.bash SHARE. Loads veltrano-cli's completion the way bash-completion
# does on the first Tab, from SHARE/bash-completion/completions (an install's or a package's
# share directory) and nowhere else, and checks what Tab offers on a few command lines.
# Exits 77, taken as a skip, where bash-completion is not installed.
set -uo pipefail
share=$(cd "$1" && pwd)
library=/usr/share/bash-completion/bash_completion
if [ ! -f "$library" ]; then
    echo "bash-completion is not installed ($library)"
    exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

export XDG_DATA_DIRS=$share BASH_COMPLETION_USER_DIR=$scratch/none
# shellcheck source=/dev/null
source "$library"
if ! __load_completion veltrano-cli || ! complete -p veltrano-cli >/dev/null 2>&1; then
    echo "FAILED: bash-completion finds no completion for veltrano-cli in $share"
    exit 1
fi
function=$(complete -p veltrano-cli | sed -n 's/.* -F \([^ ]*\) .*/\1/p')

failures=0
# offers LINE [WORD...]: Tab at the end of LINE offers exactly the WORDs, in any order. The line
# is cut into words as bash cuts it: at blanks, with "=" a word of its own.
offers() {
    local line=$1
    shift
    local spaced=${line//=/ = }
    COMP_LINE=$line
    COMP_POINT=${#line}
    read -ra COMP_WORDS <<<"$spaced"
    [[ $line == *' ' ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    "$function" veltrano-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
    local got wanted
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | tr '\n' ' ')
    wanted=$(printf '%s\n' "$@" | sed '/^$/d' | sort | tr '\n' ' ')
    if [ "$got" != "$wanted" ]; then
        echo "FAILED: '$line' offers [$got], not [$wanted]"
        failures=$((failures + 1))
    fi
}

cd "$scratch" || exit 1
mkdir Albums Alte && touch Alpha.mp3 Album.journal

offers 'veltrano-cli ' tag-to-name name-to-tag undo
offers 'veltrano-cli --dry-run na' name-to-tag
offers 'veltrano-cli --dr' --dry-run
offers 'veltrano-cli tag-to-name --no-r' --no-recurse
offers 'veltrano-cli name-to-tag --ov' --overwrite-tag
offers 'veltrano-cli tag-to-name --job' --jobs
offers 'veltrano-cli tag-to-name --jobs '
offers 'veltrano-cli --jobs 4 name-to-tag Al' Albums Alte
offers 'veltrano-cli tag-to-name --fo' --format
offers 'veltrano-cli --format '
offers 'veltrano-cli --format undo tag-to-name Al' Albums Alte
offers 'veltrano-cli undo --' --help --version --dry-run --json
offers 'veltrano-cli tag-to-name Al' Albums Alte
offers 'veltrano-cli name-to-tag --recurse Albums Al' Albums Alte
offers 'veltrano-cli undo Al' Albums Alte Alpha.mp3 Album.journal
offers 'veltrano-cli --journal Album' Albums Album.journal
offers 'veltrano-cli --journal undo n' name-to-tag
offers 'veltrano-cli --tag-encoding cp125' cp1250 cp1251 cp1252 cp1253 cp1254 cp1255 cp1256 \
    cp1257 cp1258
offers 'veltrano-cli tag-to-name --tag-encoding=KOI8' koi8-r koi8-u
offers 'veltrano-cli --separator '
offers 'veltrano-cli name-to-tag --tag' --tag-encoding --tags
offers 'veltrano-cli --tags v' v1 v2 v2,v1
offers 'veltrano-cli --tags v2,v1 name-to-tag Al' Albums Alte
if iconv -l 2>/dev/null | grep -q 'IBM866'; then
    offers 'veltrano-cli --tag-encoding ibm86' ibm860 ibm861 ibm862 ibm863 ibm864 ibm865 ibm866 \
        ibm866nav ibm868 ibm869
fi

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "veltrano-cli's completion, loaded from $share, offers what each line wants"
