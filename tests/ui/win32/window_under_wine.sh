#!/bin/bash
# Drives the Win32 window under Wine on a virtual display (Xvfb), one case
# per start:
#   window_under_wine.sh CASE QUENDRA_EXE DRIVER_EXE WORK_DIR
# CASE: prefix, appears, second_copy, enter_converts, escape_does_nothing,
#       browse_fills_path_box, non_ascii_path, failure_shows_in_label,
#       progress_shows_while_running, focus_and_tab_order,
#       enter_on_browse_button_browses, credit_link_opens_the_browser,
#       browse_non_ascii_path, browse_long_path, path_argument, layout,
#       input_during_run_does_nothing, input_during_clicked_run_does_nothing,
#       close_during_run_keeps_whole_records;
#       screenshot (not a test: saves the screen to WORK_DIR/quendra-win32.png);
#       after_run_picture (not a test: the window after converting the
#       example, with Label1's tool tip, in WORK_DIR/window-win32-after-run.png).
# The Wine prefix lives in WORK_DIR/wine and is shared by the cases; the
# case "prefix" creates it (slow, once). Each case copies quendra.exe into a
# folder of its own, so that the region files land beside it. Keys and
# clicks that must reach the window as a user's do (through the X server)
# are given with xdotool.
set -u
source "$(dirname "$0")/../../support/virtual_display.sh"

case_name=$1
quendra_exe=$(realpath -m "$2")
driver_exe=$(realpath -m "$3")
work_dir=$(realpath -m "$4")

export WINEPREFIX=$work_dir/wine
export WINEDEBUG=-all
# No Mono or Gecko installers: nothing here needs them.
export WINEDLLOVERRIDES="mscoree,mshtml="

readonly caption='Convert [vell] to Tisko! (BETA)'
readonly dialog_title='Select the [vell] Database'
readonly description='This tool convert the [vell] Cheat Database into the Tisko! format.'
readonly sample_source=$'#Sample Game#ABES-01234#\r\n"Infinite Lives\r\n8001A2B4 0063\r\n.end\r\n'
readonly sample_record=$'[ABES_012.34]\r\nt=PAL\r\nn=Sample Game\r\nc=1\r\nd1=Infinite Lives\r\nc1=8001A2B4 0063\r\n\r\n'
readonly path_box=101 browse_button=102 convert_button=103 label1=111 label4=114

window_pid=

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cleanup() {
    [ -n "$window_pid" ] && kill "$window_pid" 2>/dev/null
    wineserver -k 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
}
trap cleanup EXIT

windows_path() {
    printf 'Z:%s' "${1//\//\\}"
}

driver() {
    wine "$driver_exe" "$@"
}

# start_window DIR [ARGUMENT...]: the window, started in DIR with the arguments.
# Starts the window converting $program/codelist.inf while the driver holds
# pale.dat, so that the run waits at its first PAL record until $dir/release
# appears; the holder's pid is left in $holder.
start_run_held_at_pale() {
    local program=$1 dir=$2
    driver hold-append-lock "$(windows_path "$program/pale.dat")" "$(windows_path "$dir/held")" \
        "$(windows_path "$dir/release")" &
    holder=$!
    wait_for_file "$dir/held" || fail "the driver did not hold pale.dat"
    start_window "$program"
    driver set-text "$path_box" "$(windows_path "$program/codelist.inf")"
    driver press-enter "$path_box"
}

start_window() {
    local dir=$1
    shift
    cp "$quendra_exe" "$dir/quendra.exe"
    (cd "$dir" && exec wine ./quendra.exe "$@") >/dev/null 2>&1 &
    window_pid=$!
    driver wait-window "$caption" 60000 || fail "the window did not appear"
}

close_window() {
    driver close || fail "could not close the window"
    driver wait-gone "$caption" 20000 || fail "the window stayed after closing"
    wait "$window_pid" 2>/dev/null
    window_pid=
}

expect_tooltip() {
    local id=$1 expected=$2 actual
    actual=$(driver get-tooltip "$id" | tr -d '\r')
    [ "$actual" = "$expected" ] || fail "the tool tip of control $id is '$actual', expected '$expected'"
}

# Waits (up to ten seconds) until control ID shows EXPECTED.
expect_text() {
    local id=$1 expected=$2 actual
    for _ in $(seq 20); do
        actual=$(driver get-text "$id" | tr -d '\r')
        [ "$actual" = "$expected" ] && return 0
        sleep 0.5
    done
    fail "control $id shows '$actual', expected '$expected'"
}

# Waits until FILE holds exactly EXPECTED.
expect_file() {
    local file=$1 expected=$2
    for _ in $(seq 150); do
        [ -f "$file" ] && [ "$(cat "$file"; echo .)" = "$expected." ] && return 0
        sleep 0.2
    done
    [ -f "$file" ] || fail "$file was not written"
    fail "$file holds $(od -c "$file" | head -5)"
}

# write_long_source FILE GAMES: one us.dat record per game, enough of them
# for a run that lasts seconds under Wine.
write_long_source() {
    awk -v games="$2" 'BEGIN {
        for (i = 10000; i < 10000 + games; i++) printf "#Game %d#SLUS-%d#\r\n\"Cheat\r\n80000000 0001\r\n", i, i
        printf ".end\r\n"
    }' >"$1"
}

# Waits (up to thirty seconds) until FILE exists.
wait_for_file() {
    for _ in $(seq 300); do
        [ -e "$1" ] && return 0
        sleep 0.1
    done
    return 1
}

# The centre of control ID on the screen, where xdotool points at it.
screen_centre() {
    driver screen-centre "$1" | tr -d '\r'
}

make_case_dir() {
    local dir=$work_dir/case-$case_name
    rm -rf "$dir"
    mkdir -p "$dir/${1:-program}"
    echo "$dir"
}

[ -f "$quendra_exe" ] && [ -f "$driver_exe" ] || fail "missing $quendra_exe or $driver_exe"
mkdir -p "$work_dir"
start_display || fail "no free display for Xvfb"

if [ "$case_name" = prefix ]; then
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        wineboot -i >/dev/null 2>&1 || fail "wineboot could not create $WINEPREFIX"
    fi
    exit 0
fi
[ -f "$WINEPREFIX/system.reg" ] || fail "no Wine prefix in $WINEPREFIX: run the case 'prefix' first"

case $case_name in
appears)
    dir=$(make_case_dir)
    start_window "$dir/program"
    [ "$(driver count-windows "$caption" | tr -d '\r')" = 1 ] || fail "not exactly one window"
    expect_text "$label1" "$description"
    expect_text "$path_box" ""
    expect_tooltip "$label4" "https://wendral.example.org/"
    expect_tooltip "$label1" ""
    close_window
    ;;
second_copy)
    dir=$(make_case_dir)
    start_window "$dir/program"
    (cd "$dir/program" && timeout 60 wine ./quendra.exe >/dev/null 2>&1)
    status=$?
    [ "$status" = 0 ] || fail "the second copy did not end at once (status $status)"
    [ "$(driver count-windows "$caption" | tr -d '\r')" = 1 ] || fail "a second window showed"
    close_window
    ;;
enter_converts | non_ascii_path)
    if [ "$case_name" = non_ascii_path ]; then
        dir=$(make_case_dir 'Zoë/Список')
        program=$dir/Zoë/Список
    else
        dir=$(make_case_dir)
        program=$dir/program
    fi
    printf '%s' "$sample_source" >"$program/codelist.inf"
    start_window "$program"
    driver set-text "$path_box" "$(windows_path "$program/codelist.inf")" || fail "could not type the path"
    driver press-enter "$path_box" || fail "could not press Enter"
    expect_file "$program/pale.dat" "$sample_record"
    [ ! -e "$program/us.dat" ] || fail "a record went to us.dat"
    expect_text "$label1" "$description"
    expect_tooltip "$label1" "1 record appended in $(windows_path "$program"): pale.dat 1, jap.dat 0, us.dat 0"
    close_window
    ;;
failure_shows_in_label)
    dir=$(make_case_dir)
    program=$dir/program
    printf '%s' "$sample_source" >"$program/codelist.inf"
    mkdir "$program/pale.dat"  # a folder where the region file should be
    start_window "$program"
    driver set-text "$path_box" "$(windows_path "$program/codelist.inf")"
    driver press-enter "$path_box"
    expect_text "$label1" "Failed: cannot open pale.dat"
    tooltip=$(driver get-tooltip "$label1" | tr -d '\r')
    case $tooltip in
    "cannot open $(windows_path "$program")\pale.dat: "?*"no record appended before the failure") ;;
    *) fail "the failure's tool tip is '$tooltip'" ;;
    esac
    # The next run starts from the caption again and succeeds.
    rmdir "$program/pale.dat"
    driver press-enter "$path_box"
    expect_file "$program/pale.dat" "$sample_record"
    expect_text "$label1" "$description"
    close_window
    ;;
progress_shows_while_running)
    # Label1 shows the run's progress while the run works, and the window
    # answers meanwhile. The run is held before its last record, the only
    # one for pale.dat, which waits while another program appends there
    # (the driver, holding the lock each append to a shared file takes):
    # however fast the run reads, its progress stands in Label1 until then.
    dir=$(make_case_dir)
    program=$dir/program
    {
        write_long_source /dev/stdout 20000 | sed '$d'
        printf '#Game PAL#SLES-20000#\r\n"Cheat\r\n80000000 0001\r\n.end\r\n'
    } >"$program/codelist.inf"
    start_run_held_at_pale "$program" "$dir"
    driver wait-text-prefix "$label1" "Processing line " 30000 >/dev/null ||
        fail "no progress text showed while the run worked"
    driver responds 2000 || fail "the window did not answer while its run worked"
    touch "$dir/release"
    wait "$holder" || fail "the driver did not hold pale.dat to the end"
    driver wait-text-prefix "$label1" "$description" 120000 >/dev/null || fail "the caption did not come back"
    [ "$(grep -c '^\[' "$program/us.dat")" = 20000 ] || fail "not every record was appended to us.dat"
    [ "$(grep -c '^\[' "$program/pale.dat")" = 1 ] || fail "the last record did not reach pale.dat"
    close_window
    ;;
input_during_run_does_nothing | input_during_clicked_run_does_nothing)
    # While the run works the window answers the system, but its form takes
    # no input: what the user gives meanwhile (Enter again, a click on
    # Convert, a click into the path box and typing) starts no other run and
    # leaves the path as it was. The run lasts as long as the test wants: it
    # waits for the folder's lock, which the driver holds as another Quendra
    # run would, until the input is given.
    dir=$(make_case_dir)
    program=$dir/program
    games=100
    write_long_source "$program/codelist.inf" "$games"
    typed=$(windows_path "$program/codelist.inf")
    driver hold-folder-lock "$(windows_path "$program")" "$(windows_path "$dir/held")" \
        "$(windows_path "$dir/release")" &
    holder=$!
    wait_for_file "$dir/held" || fail "the driver did not take the folder's lock"
    start_window "$program"
    driver set-text "$path_box" "$typed"
    read -r path_x path_y < <(screen_centre "$path_box")
    read -r convert_x convert_y < <(screen_centre "$convert_button")
    # The keyboard goes to the window under the pointer (no window manager).
    if [ "$case_name" = input_during_run_does_nothing ]; then
        focused_before=$path_box
        xdotool mousemove "$path_x" "$path_y" key Return
    else
        focused_before=$convert_button
        xdotool mousemove "$convert_x" "$convert_y" click 1
    fi
    driver wait-text-prefix "$label1" "Waiting for another run to finish" 30000 >/dev/null ||
        fail "the run did not say that it waits for another run"
    driver responds 2000 || fail "the window did not answer while its run worked"
    for control in "$convert_button" "$path_box" "$browse_button"; do
        [ "$(driver is-enabled "$control" | tr -d '\r')" = 0 ] || fail "control $control took input while the run worked"
    done
    xdotool mousemove "$path_x" "$path_y" key Return \
        mousemove "$convert_x" "$convert_y" click 1 \
        mousemove "$path_x" "$path_y" click 1 type 'xyz'
    # The window handles the input at once; a message answered after it
    # shows that it has.
    driver responds 2000 || fail "the window did not answer after the input"
    driver wait-text-prefix "$label1" "Waiting for another run to finish" 100 >/dev/null ||
        fail "the run ended before the other run let the folder go"
    [ "$(driver count-windows "$dialog_title" | tr -d '\r')" = 0 ] || fail "the input opened the file dialog"
    expect_text "$path_box" "$typed"
    touch "$dir/release"
    wait "$holder" || fail "the driver did not hold the folder's lock to the end"
    driver wait-text-prefix "$label1" "$description" 120000 >/dev/null || fail "the caption did not come back"
    # A run started by the input would have begun by now.
    sleep 2
    driver wait-text-prefix "$label1" "$description" 120000 >/dev/null || fail "a second run did not end"
    records=$(grep -c '^\[' "$program/us.dat")
    [ "$records" = "$games" ] || fail "us.dat holds $records records, not the $games of one run"
    [ ! -e "$program/pale.dat" ] && [ ! -e "$program/jap.dat" ] || fail "records went to pale.dat or jap.dat"
    expect_text "$path_box" "$typed"
    [ "$(driver is-enabled "$convert_button" | tr -d '\r')" = 1 ] || fail "Convert stayed disabled after the run"
    focused=$(driver focus-order 0 | tr -d '\r')
    [ "$focused" = "$focused_before" ] || fail "the focus is on control $focused, not back on $focused_before"
    close_window
    ;;
close_during_run_keeps_whole_records)
    # The close box during a run stops the run between two records; the
    # window says so and stays until the run has stopped. The run is held
    # part way: its first 30 records go to us.dat, and the 31st, for
    # pale.dat, waits while another program appends there (the driver,
    # holding the lock each append to a shared file takes). The close box is
    # pressed then, and pale.dat let go after it.
    dir=$(make_case_dir)
    program=$dir/program
    awk 'BEGIN {
        for (i = 10000; i < 10060; i++) {
            if (i == 10030) printf "#Game PAL#SLES-20000#\r\n\"Cheat\r\n80000000 0001\r\n"
            printf "#Game %d#SLUS-%d#\r\n\"Cheat\r\n80000000 0001\r\n", i, i
        }
        printf ".end\r\n"
    }' >"$program/codelist.inf"
    start_run_held_at_pale "$program" "$dir"
    for _ in $(seq 300); do
        [ "$(grep -c '^\[' "$program/us.dat" 2>/dev/null)" = 30 ] && break
        sleep 0.1
    done
    [ "$(grep -c '^\[' "$program/us.dat" 2>/dev/null)" = 30 ] || fail "the run did not append the first 30 records"
    driver responds 2000 || fail "the window did not answer while its run worked"
    driver close || fail "could not press the close box"
    driver wait-text-prefix "$label1" "Stopping after the record being written" 30000 >/dev/null ||
        fail "the window did not say that the run stops"
    [ "$(driver count-windows "$caption" | tr -d '\r')" = 1 ] || fail "the window closed before its run stopped"
    touch "$dir/release"
    wait "$holder" || fail "the driver did not hold pale.dat to the end"
    driver wait-gone "$caption" 60000 || fail "the window stayed after its run stopped"
    wait "$window_pid" 2>/dev/null
    window_pid=
    expected_us=$(awk 'BEGIN {
        for (i = 10000; i < 10030; i++)
            printf "[SLUS_%s.%s]\r\nt=US\r\nn=Game %d\r\nc=1\r\nd1=Cheat\r\nc1=80000000 0001\r\n\r\n", substr(i, 1, 3), substr(i, 4), i
    }'; echo .)
    [ "$(cat "$program/us.dat"; echo .)" = "$expected_us" ] ||
        fail "us.dat does not hold exactly the first 30 records: $(od -c "$program/us.dat" | tail -3)"
    pale_record=$'[SLES_200.00]\r\nt=PAL\r\nn=Game PAL\r\nc=1\r\nd1=Cheat\r\nc1=80000000 0001\r\n\r\n'
    case "$(cat "$program/pale.dat"; echo .)" in
    . | "$pale_record.") ;;
    *) fail "pale.dat holds more or less than one whole record: $(od -c "$program/pale.dat" | head -5)" ;;
    esac
    ;;
focus_and_tab_order)
    dir=$(make_case_dir)
    start_window "$dir/program"
    # Path box, browse button, convert button, and round again; labels never.
    order=$(driver focus-order 3 | tr -d '\r' | tr '\n' ' ')
    [ "$order" = "101 102 103 101 " ] || fail "focus went through '$order'"
    close_window
    ;;
enter_on_browse_button_browses)
    dir=$(make_case_dir)
    program=$dir/program
    printf '%s' "$sample_source" >"$program/codelist.inf"
    start_window "$program"
    driver set-text "$path_box" "$(windows_path "$program/codelist.inf")"
    [ "$(driver focus-order 1 | tr -d '\r' | tail -1)" = "$browse_button" ] || fail "Tab did not reach the browse button"
    driver press-enter "$browse_button"
    driver cancel-dialog "$dialog_title" || fail "Enter on the browse button did not open the dialog"
    driver wait-gone "$dialog_title" 20000 || fail "the dialog stayed open after Cancel"
    expect_text "$path_box" ""
    [ ! -e "$program/pale.dat" ] || fail "Enter on the browse button converted"
    close_window
    ;;
credit_link_opens_the_browser)
    dir=$(make_case_dir)
    # Wine hands web addresses to the first program of this list that runs:
    # here one that writes down what it was given.
    printf '#!/bin/sh\nprintf "%%s\\n" "$@" >>"%s"\n' "$dir/opened" >"$dir/browser"
    chmod +x "$dir/browser"
    wine reg add 'HKCU\Software\Wine\WineBrowser' /v Browsers /t REG_SZ /d "$dir/browser" /f >/dev/null 2>&1 ||
        fail "could not name the browser"
    start_window "$dir/program"
    driver click-label "$label4" || fail "could not click the credit label"
    for _ in $(seq 100); do
        [ -s "$dir/opened" ] && break
        sleep 0.2
    done
    wine reg delete 'HKCU\Software\Wine\WineBrowser' /v Browsers /f >/dev/null 2>&1
    [ "$(cat "$dir/opened" 2>/dev/null)" = "https://wendral.example.org/quendra/" ] ||
        fail "the browser got '$(cat "$dir/opened" 2>/dev/null)'"
    [ "$(driver count-windows "$caption" | tr -d '\r')" = 1 ] || fail "the window did not stay"
    close_window
    ;;
browse_non_ascii_path | browse_long_path)
    # The dialog answers in UTF-16, whatever the code page; a long path
    # (here well over 254 bytes in UTF-8, within the dialog's 260
    # characters) comes back whole, not cut inside a character.
    folders='Zoë/Список'
    if [ "$case_name" = browse_long_path ]; then
        # Not "Список-баз-данных-1": Wine's own dialog code faults on that
        # folder name, with the ANSI call and the wide one alike.
        folders=$(printf 'Списокбазданных%s/' 1 2 3 4 5 6 7)Zoë
    fi
    dir=$(make_case_dir "$folders")
    program=$dir/$folders
    printf '%s' "$sample_source" >"$program/codelist.inf"
    chosen=$(windows_path "$program/codelist.inf")
    start_window "$program"
    driver click "$browse_button"
    driver choose-file "$dialog_title" "$chosen" || fail "the dialog did not take the path"
    driver wait-gone "$dialog_title" 20000 || fail "the dialog stayed open"
    expect_text "$path_box" "$chosen"
    driver click "$convert_button"
    expect_file "$program/pale.dat" "$sample_record"
    close_window
    ;;
layout)
    dir=$(make_case_dir)
    start_window "$dir/program"
    # Client area, a fixed tool window with a close box, and every
    # control's box in stacking order, which is the tab order: path box,
    # browse, convert, then Label1, Label2, Label3 (above the picture), Label4
    # and the picture.
    expected='client 330 124
resizable 0 minimize 0 maximize 0 closebox 1 toolwindow 1
control 101 59 30 244 24
control 102 304 31 20 23
control 103 216 78 111 43
control 111 5 68 208 33
control 112 60 15 243 21
control 113 15 34 10 13
control 114 5 104 148 15
control 120 8 4 50 53'
    actual=$(driver layout | tr -d '\r')
    [ "$actual" = "$expected" ] || fail "the layout is
$actual"
    [ "$(driver file-icons "$(windows_path "$dir/program/quendra.exe")" | tr -d '\r')" = 1 ] ||
        fail "the program file carries no icon of its own"
    close_window
    ;;
path_argument)
    # "Open with": the file named on the command line stands in the path
    # box, and nothing is converted before Convert is pressed.
    dir=$(make_case_dir 'Zoë/Список')
    program=$dir/Zoë/Список
    printf '%s' "$sample_source" >"$program/codelist.inf"
    given=$(windows_path "$program/codelist.inf")
    start_window "$program" "$given"
    expect_text "$path_box" "$given"
    sleep 1
    [ ! -e "$program/pale.dat" ] || fail "the window converted before Convert was pressed"
    driver click "$convert_button"
    expect_file "$program/pale.dat" "$sample_record"
    close_window
    ;;
escape_does_nothing)
    dir=$(make_case_dir)
    start_window "$dir/program"
    driver set-text "$path_box" 'C:\typed.inf'
    driver press-escape "$path_box"
    sleep 1
    [ "$(driver count-windows "$caption" | tr -d '\r')" = 1 ] || fail "Escape closed the window"
    [ "$(driver count-windows "$dialog_title" | tr -d '\r')" = 0 ] || fail "Escape opened the dialog"
    expect_text "$path_box" 'C:\typed.inf'
    close_window
    ;;
browse_fills_path_box)
    dir=$(make_case_dir)
    printf '%s' "$sample_source" >"$dir/program/chosen.inf"
    chosen=$(windows_path "$dir/program/chosen.inf")
    start_window "$dir/program"
    driver set-text "$path_box" 'C:\before.inf'
    driver click "$browse_button" || fail "could not click the browse button"
    driver choose-file "$dialog_title" "$chosen"
    case $? in
    0) ;;
    3) fail "the dialog '$dialog_title' opened without a file-name field" ;;
    *) fail "the dialog '$dialog_title' did not open" ;;
    esac
    driver wait-gone "$dialog_title" 20000 || fail "the dialog stayed open"
    expect_text "$path_box" "$chosen"
    # Cancel empties the path box.
    driver click "$browse_button"
    driver cancel-dialog "$dialog_title" || fail "the dialog did not open a second time"
    driver wait-gone "$dialog_title" 20000 || fail "the dialog stayed open after Cancel"
    expect_text "$path_box" ""
    [ ! -e "$dir/program/pale.dat" ] || fail "browsing converted"
    close_window
    ;;
screenshot)
    dir=$(make_case_dir)
    start_window "$dir/program"
    sleep 1
    import -window root "$work_dir/quendra-win32.png" || fail "import (imagemagick) could not save the screen"
    echo "saved $work_dir/quendra-win32.png"
    close_window
    ;;
after_run_picture)
    # The example converted, the pointer resting on Label1 so that its tool
    # tip tells where the records went; the window and the tool tip cut
    # from the screen into WORK_DIR/window-win32-after-run.png.
    # In C:\Quendra, as a user of Windows might keep it.
    program=$WINEPREFIX/drive_c/Quendra
    rm -rf "$program"
    mkdir -p "$program"
    examples=$(cd "$(dirname "$0")/../../../examples" && pwd)
    cp "$examples/codelist.inf" "$program/codelist.inf"
    start_window "$program"
    driver set-text "$path_box" 'C:\Quendra\codelist.inf' || fail "could not type the path"
    driver press-enter "$path_box" || fail "could not press Enter"
    for _ in $(seq 150); do
        cmp -s "$program/us.dat" "$examples/expected/us.dat" && break
        sleep 0.2
    done
    cmp -s "$program/us.dat" "$examples/expected/us.dat" || fail "the example was not converted"
    expect_text "$label1" "$description"
    id=$(xdotool search --onlyvisible --name 'Convert \[vell\] to Tisko' | head -n 1)
    [ -n "$id" ] || fail "no window to draw"
    eval "$(xdotool getwindowgeometry --shell "$id")"
    xdotool mousemove "$((X + 60))" "$((Y + 96))"
    sleep 0.3
    xdotool mousemove "$((X + 62))" "$((Y + 98))"
    sleep 1.5
    picture=$work_dir/window-win32-after-run.png
    import -window root -crop "$((WIDTH + 440))x$((HEIGHT + 80))+$((X > 8 ? X - 8 : 0))+$((Y > 30 ? Y - 30 : 0))" \
        +repage "$picture" || fail "import (imagemagick) could not save the screen"
    convert "$picture" -bordercolor black -border 1 -trim +repage "$picture"
    echo "saved $picture"
    close_window
    rm -rf "$program"
    ;;
*)
    fail "unknown case $case_name"
    ;;
esac
echo "ok: $case_name"
