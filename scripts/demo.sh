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
# shellcheck source=scripts/lib/sandbox.sh
. "$(dirname "$0")/lib/sandbox.sh"
sandbox_enter "$sandbox" "$backup_root" "$data_dir"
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

# Media set 1 = hard disk on B:, copy tree ("Dateiordner"), full mode; the
# job saves the sample folder with all sub-folders.
sandbox_copytree_job "$bin" "$data_dir/Config/Demo.cvj" "$source_dir"

# "/EXECJOB" queues the job and starts the spooler executor ("/11"), which
# runs detached.
echo "cvexec /EXECJOB Demo"
"$bin/cvexec" /EXECJOB Demo
if ! sandbox_wait_executors "$bin" 120; then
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
