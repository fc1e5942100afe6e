#!/usr/bin/env bash
# The installer, in one fresh Wine prefix, step by step as an administrator
# uses it: a silent install puts the programs in Program Files with a Start
# menu shortcut and an uninstall entry; the installed programs append in
# %LOCALAPPDATA%\Quendra and never beside themselves; installing the same
# version or a newer one leaves one copy, an older one is refused; a silent
# uninstall takes away what was installed and leaves the user's files.
# Usage: installer.sh MSI STAGE_DIR WXS DRIVER_EXE EXPECTED_DIR EXAMPLE VERSION
#   STAGE_DIR and WXS build further versions of the installer with wixl;
#   EXPECTED_DIR holds the region files the example converts into.
set -u
source "$(dirname "$0")/../support/virtual_display.sh"

msi=$(realpath "$1")
stage=$(realpath "$2")
wxs=$(realpath "$3")
driver_exe=$(realpath "$4")
expected=$(realpath "$5")
example=$(realpath "$6")
version=$7

readonly installed_files='README.md codelist.inf installed-copy quendra-convert.exe quendra.exe'
readonly uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
readonly publisher='The Quendra developers'
readonly caption='Convert [vell] to Tisko! (BETA)'
readonly path_box=101
readonly sample_source=$'#Sample Game#ABES-01234#\r\n"Infinite Lives\r\n8001A2B4 0063\r\n.end\r\n'
readonly sample_record=$'[ABES_012.34]\r\nt=PAL\r\nn=Sample Game\r\nc=1\r\nd1=Infinite Lives\r\nc1=8001A2B4 0063\r\n\r\n'

scratch=$(mktemp -d)
window_pid=
export WINEPREFIX=$scratch/wine WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko, and no menu entries on the Linux desktop for the shortcut.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

cleanup() {
    [ -n "$window_pid" ] && kill "$window_pid" 2>/dev/null
    wineserver -k 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

passed() {
    echo "ok: $*"
}

windows_path() {
    printf 'Z:%s' "${1//\//\\}"
}

# The Unix path of a Windows environment variable's folder.
folder_of() {
    winepath -u "$(wine cmd /c echo "%$1%" | tr -d '\r')" | sed 's:/$::'
}

product_code() {
    msiinfo export "$1" Property | tr -d '\r' | awk -F '\t' '$1 == "ProductCode" { print $2 }'
}

# A product code as the installer's registry keys spell it: the first three
# groups reversed, the bytes of the last two with their digits swapped.
packed_code() {
    local hex=${1//[\{\}-]/}
    printf '%s%s%s%s' "$(rev <<<"${hex:0:8}")" "$(rev <<<"${hex:8:4}")" "$(rev <<<"${hex:12:4}")" \
        "$(sed 's/\(.\)\(.\)/\2\1/g' <<<"${hex:16}")"
}

# build_msi VERSION OUTPUT: the installer of another version (or a rebuild,
# which has a product code of its own).
build_msi() {
    (cd "$stage" && wixl --arch x64 --define "Version=$1" --output "$2" "$wxs") || fail "wixl could not build $1"
}

msiexec_quiet() {
    wine msiexec "$1" "$(windows_path "$2")" /qn
}

uninstall_value() {
    wine reg query "$uninstall_key\\$1" /v "$2" 2>/dev/null | tr -d '\r' |
        sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}

# The product codes of the Quendra entries in Programs and Features.
installed_products() {
    wine reg query "$uninstall_key" /s 2>/dev/null | tr -d '\r' | awk '
        /^HKEY_/ { key = $0; sub(/.*\\/, "", key) }
        /^ +DisplayName +REG_SZ +Quendra$/ { print key }'
}

expect_one_copy() {
    local code=$1 wanted_version=$2 products
    products=$(installed_products)
    [ "$products" = "$code" ] || fail "installed products are '$products', expected only $code"
    [ "$(uninstall_value "$code" DisplayVersion)" = "$wanted_version" ] ||
        fail "the uninstall entry does not show version $wanted_version"
    [ "$(LC_ALL=C ls "$program_files")" = "$(tr ' ' '\n' <<<"$installed_files")" ] ||
        fail "Program Files\\Quendra holds $(ls "$program_files" | tr '\n' ' ')"
}

shortcuts() {
    find "${start_menus[@]}" -name 'Quendra.lnk' 2>/dev/null
}

# Every file of the user's folder with its checksum.
user_files() {
    (cd "$local_data" && find . -type f -exec sha256sum {} + | sort)
}

# Waits until FILE holds the same bytes as WANTED_FILE.
expect_same_bytes() {
    local file=$1 wanted_file=$2
    for _ in $(seq 150); do
        cmp -s "$file" "$wanted_file" && return 0
        sleep 0.2
    done
    fail "$file does not hold what was expected"
}

step_prefix() {
    # The window is driven later; Wine takes its display when it starts.
    start_display || fail "no free display for Xvfb"
    wineboot -i >/dev/null 2>&1 || fail "wineboot could not create $WINEPREFIX"
    program_files=$(folder_of ProgramFiles)/Quendra
    local_data=$(folder_of LOCALAPPDATA)/Quendra
    # Per-machine shortcuts go to the all-users Start menu on Windows; Wine
    # puts them in the user's.
    start_menus=("$(folder_of ProgramData)/Microsoft/Windows/Start Menu"
        "$(folder_of APPDATA)/Microsoft/Windows/Start Menu")
}

step_silent_install() {
    msiexec_quiet /i "$msi" || fail "the silent install failed"
    first_code=$(product_code "$msi")
    expect_one_copy "$first_code" "$version"
    [ "$(uninstall_value "$first_code" DisplayName)" = Quendra ] || fail "no uninstall entry named Quendra"
    [ "$(uninstall_value "$first_code" Publisher)" = "$publisher" ] || fail "the uninstall entry names no publisher"
    passed "silent install: the programs in Program Files, an uninstall entry with version and publisher"
}

step_shortcut_and_icon() {
    local shortcut packed icon
    shortcut=$(shortcuts)
    [ "$(wc -l <<<"$shortcut")" = 1 ] && [ -n "$shortcut" ] || fail "not one Start menu shortcut: '$shortcut'"
    tr -d '\0' <"$shortcut" | grep -aqF 'C:\Program Files\Quendra\quendra.exe' ||
        fail "the shortcut does not start the installed window"
    # Programs and Features shows the product's icon (ARPPRODUCTICON),
    # registered under the packed product code.
    packed=$(packed_code "$first_code")
    icon=$(wine reg query "HKLM\\Software\\Classes\\Installer\\Products\\$packed" /v ProductIcon 2>/dev/null |
        tr -d '\r' | sed -n 's/^ *ProductIcon *REG_SZ *//p')
    [ -n "$icon" ] && [ -s "$(winepath -u "$icon")" ] || fail "the uninstall entry has no icon ('$icon')"
    tr -d '\0' <"$shortcut" | grep -aqF "$icon" || fail "the shortcut does not show the icon $icon"
    passed "a Start menu shortcut to the window with its icon; the uninstall entry's icon"
}

step_installed_convert() {
    mkdir "$scratch/work"
    cp "$example" "$scratch/work/codelist.inf"
    (cd "$scratch/work" && wine 'C:\Program Files\Quendra\quendra-convert.exe' codelist.inf) >"$scratch/summary" 2>/dev/null ||
        fail "the installed quendra-convert.exe failed"
    grep -qF "appended in $(winepath -w "$local_data" | sed 's:\\$::')" "$scratch/summary" ||
        fail "the summary does not name %LOCALAPPDATA%\\Quendra: $(cat "$scratch/summary")"
    for region in pale.dat jap.dat us.dat; do
        cmp -s "$local_data/$region" "$expected/$region" || fail "$region in %LOCALAPPDATA%\\Quendra differs"
    done
    [ "$(ls "$scratch/work")" = codelist.inf ] || fail "records were written beside the source"
    expect_one_copy "$first_code" "$version"
    passed "the installed quendra-convert.exe appends in %LOCALAPPDATA%\\Quendra, nothing in Program Files"
}

step_installed_window() {
    printf '%s' "$sample_source" >"$scratch/work/sample.inf"
    { cat "$local_data/pale.dat"; printf '%s' "$sample_record"; } >"$scratch/pale.expected"
    (cd "$scratch/work" && exec wine 'C:\Program Files\Quendra\quendra.exe') >/dev/null 2>&1 &
    window_pid=$!
    wine "$driver_exe" wait-window "$caption" 60000 || fail "the installed window did not appear"
    wine "$driver_exe" set-text "$path_box" "$(windows_path "$scratch/work/sample.inf")" || fail "could not type the path"
    wine "$driver_exe" press-enter "$path_box" || fail "could not press Enter"
    expect_same_bytes "$local_data/pale.dat" "$scratch/pale.expected"
    wine "$driver_exe" close || fail "could not close the window"
    wine "$driver_exe" wait-gone "$caption" 20000 || fail "the window stayed after closing"
    wait "$window_pid" 2>/dev/null
    window_pid=
    expect_one_copy "$first_code" "$version"
    passed "the installed window appends a typed path's records in %LOCALAPPDATA%\\Quendra"
}

step_reinstall_and_upgrade() {
    msiexec_quiet /i "$msi" || fail "installing the same installer again failed"
    expect_one_copy "$first_code" "$version"

    build_msi "$version" "$scratch/rebuilt.msi"
    msiexec_quiet /i "$scratch/rebuilt.msi" || fail "installing a rebuild of the same version failed"
    expect_one_copy "$(product_code "$scratch/rebuilt.msi")" "$version"

    local major minor patch
    IFS=. read -r major minor patch <<<"$version"
    newer_version=$major.$minor.$((patch + 1))
    newer_msi=$scratch/newer.msi
    build_msi "$newer_version" "$newer_msi"
    msiexec_quiet /i "$newer_msi" || fail "the upgrade to $newer_version failed"
    expect_one_copy "$(product_code "$newer_msi")" "$newer_version"
    [ "$(shortcuts | wc -l)" = 1 ] || fail "not one Start menu shortcut after the upgrade"

    if msiexec_quiet /i "$msi"; then fail "an older version installed over a newer one"; fi
    expect_one_copy "$(product_code "$newer_msi")" "$newer_version"
    passed "the same version again, a rebuild and a newer version leave one copy; an older one is refused"
}

step_uninstall() {
    local before
    before=$(user_files)
    [ -n "$before" ] || fail "no user files to keep"
    msiexec_quiet /x "$newer_msi" || fail "the silent uninstall failed"
    [ ! -e "$program_files" ] || fail "Program Files\\Quendra stays: $(ls "$program_files")"
    [ -z "$(shortcuts)" ] || fail "the Start menu shortcut stays"
    [ -z "$(installed_products)" ] || fail "the uninstall entry stays"
    [ "$(user_files)" = "$before" ] || fail "the files in %LOCALAPPDATA%\\Quendra changed"
    passed "uninstalling removes the installation and keeps the user's region files byte for byte"
}

step_prefix
step_silent_install
step_shortcut_and_icon
step_installed_convert
step_installed_window
step_reinstall_and_upgrade
step_uninstall
