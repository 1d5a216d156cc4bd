#!/usr/bin/env bash
# Demonstration without a display, in a throw-away sandbox: a small sample
# tree is saved by a job with a hard-disk copy-tree target through the real
# executor ("cvexec /EXECJOB"), then verified and restored with cvrestore
# and compared with the original. Nothing of the real user's settings
# or files is touched.
set -euo pipefail
bin=$(cd "${1:-build/bin}" && pwd)
for program in cvreg cvexec cvrestore; do
    [ -x "$bin/$program" ] || { echo "demo: $bin/$program fehlt (erst bauen)" >&2; exit 1; }
done

sandbox=$(mktemp -d /tmp/corvane-demo.XXXXXX)
source_dir=$sandbox/Quelle
backup_root=$sandbox/Sicherungen   # the folder bound to letter B: ("Festplatte")
data_dir=$sandbox/Daten            # DataPath, letter T:
mkdir -p "$sandbox/home" "$backup_root" "$data_dir/Config" "$sandbox/tmp"

# A private world: own home, settings store, drive table; power operations
# are only printed; message boxes answer themselves.
export HOME=$sandbox/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_STATE_HOME=$HOME/.local/state
export TMPDIR=$sandbox/tmp
export CORVANE_HKCU=$sandbox/hkcu.sqlite
export CORVANE_POWER=dryrun
export CORVANE_ANSWERS=
export CORVANE_DRIVES="C=/;B=$backup_root;T=$data_dir"
echo "Demonstration in $sandbox"

# The sample tree: text, a binary file, an empty file, names with blanks
# and umlauts, nested folders.
mkdir -p "$source_dir/Dokumente/Briefe 2024" "$source_dir/Bilder/Urlaub" "$source_dir/Tabellen"
printf 'Sehr geehrte Damen und Herren,\r\nanbei die Unterlagen.\r\n' >"$source_dir/Dokumente/Briefe 2024/Anschreiben.txt"
printf 'Grüße aus Köln – äöüß\n' >"$source_dir/Dokumente/Notiz für später.txt"
head -c 200000 /dev/urandom >"$source_dir/Bilder/Urlaub/Strand.jpg"
head -c 3000 /dev/urandom >"$source_dir/Bilder/Vorschau.png"
printf 'Monat;Betrag\nJanuar;12,50\nFebruar;7,10\n' >"$source_dir/Tabellen/Haushalt.csv"
: >"$source_dir/Tabellen/leer.dat"

# Settings: data folder, no finish sound, media set 1 = hard disk on B:,
# copy tree ("Dateiordner", format 2), full mode.
hkcu='Software\KAVRENT\Corvane Backup v5'
set_value() { "$bin/cvreg" set "$@" >/dev/null; }
set_value "$hkcu\Options" DataPath 'T:\'
set_value -t int "$hkcu\Options" FinishSound 0
set_value -t bool "$hkcu\MediaSet\1" SetupDone 1
set_value -t bool "$hkcu\MediaSet\1" MediaEnabled 1
set_value -t int "$hkcu\MediaSet\1" MediaType 1
set_value "$hkcu\MediaSet\1" Caption Festplatte
set_value "$hkcu\MediaSet\1" DriveLetter B
set_value -t int "$hkcu\MediaSet\1" Format 2
set_value -t int "$hkcu\MediaSet\1" Mode 2
set_value "$hkcu\MediaSet\1" Folder Backups

# The job file: UTF-16 little-endian with byte-order mark and CR LF, the
# sample folder with all sub-folders, target 1 switched on.
windows_source="C:${source_dir//\//\\}\\"
{
    printf '\xff\xfe'
    printf '[General]\r\nCategory=4\r\n[Folder]\r\n%s=;2\r\n[Target#1]\r\nEnabled=1\r\nFormat=2\r\nMode=2\r\n' \
        "$windows_source" | iconv -f UTF-8 -t UTF-16LE
} >"$data_dir/Config/Demo.cvj"

# "/EXECJOB" queues the job and starts the spooler executor ("/11"), which
# runs detached; wait until no executor of this build is left.
echo "cvexec /EXECJOB Demo"
"$bin/cvexec" /EXECJOB Demo
executors_running() {
    local p
    for p in /proc/[0-9]*; do
        [ "$(readlink "$p/exe" 2>/dev/null)" = "$bin/cvexec" ] && return 0
    done
    return 1
}
for _ in $(seq 1 600); do
    executors_running || break
    sleep 0.2
done
if executors_running; then
    echo "demo: der Spooler ist nach 120 s nicht fertig" >&2
    exit 1
fi

echo
echo "Protokoll ($(ls "$data_dir/Log/SysLog"))"
levels=(- System Fehler Datei Verlauf Sonstiges Auftragsbeginn Auftragsende)
while IFS= read -r line; do
    line=${line%$'\r'}
    level=${line:8:1}
    [ "$level" = 3 ] && continue   # one line per saved file: left out here
    printf '  %-15s %s\n' "${levels[$level]:-$level}" "${line:9}"
done <"$data_dir/Log/SysLog/"*.csl

content_list=$(find "$backup_root" -name Restore.dat -print -quit)
if [ -z "$content_list" ]; then
    echo "demo: keine Sicherung gefunden" >&2
    exit 1
fi
backup_folder=$(dirname "$content_list")
echo
echo "Sicherung (Laufwerk B: = $backup_root):"
echo "  $backup_folder"
(cd "$backup_folder" && find . -type f | sort | sed 's/^\.\//    /')

# Verify the backup (every copy read back), then restore it with cvrestore
# into a folder of its own: the saved paths below that folder.
restore_dir=$sandbox/Wiederherstellung
echo
echo "cvrestore --verify"
"$bin/cvrestore" --verify "$backup_folder" | sed 's/^/  /'
echo "cvrestore --restore --to $restore_dir"
"$bin/cvrestore" --restore "$backup_folder" --to "$restore_dir" | tail -n 1 | sed 's/^/  /'
echo
if diff -r "$source_dir" "$restore_dir$source_dir"; then
    echo "Wiederhergestellt nach $restore_dir: identisch mit dem Original (diff -r)."
else
    echo "demo: die Wiederherstellung weicht vom Original ab" >&2
    exit 1
fi
