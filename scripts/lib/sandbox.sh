# Sourced by scripts/demo.sh and bench/restore/run_bench.sh: a throw-away
# world for the real programs and a job that saves one folder as a copy tree.

# sandbox_enter ROOT BACKUPS DATA: own home, settings store and drive table
# (B: = BACKUPS, T: = DATA); power operations are only printed, message
# boxes answer themselves.
sandbox_enter() {
    local root=$1 backups=$2 data=$3
    mkdir -p "$root/home" "$backups" "$data/Config" "$root/tmp"
    export HOME=$root/home
    export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_STATE_HOME=$HOME/.local/state
    export TMPDIR=$root/tmp
    export CORVANE_HKCU=$root/hkcu.sqlite
    export CORVANE_POWER=dryrun
    export CORVANE_ANSWERS=
    export CORVANE_DRIVES="C=/;B=$backups;T=$data"
}

# sandbox_media_set BIN FORMAT MODE: settings (data folder T:, no finish
# sound, media set 1 = hard disk on B: with the given format and mode).
sandbox_media_set() {
    local bin=$1 format=$2 mode=$3
    local hkcu='Software\KAVRENT\Corvane Backup v5'
    set_value() { "$bin/cvreg" set "$@" >/dev/null; }
    set_value "$hkcu\Options" DataPath 'T:\'
    set_value -t int "$hkcu\Options" FinishSound 0
    set_value -t bool "$hkcu\MediaSet\1" SetupDone 1
    set_value -t bool "$hkcu\MediaSet\1" MediaEnabled 1
    set_value -t int "$hkcu\MediaSet\1" MediaType 1
    set_value "$hkcu\MediaSet\1" Caption Festplatte
    set_value "$hkcu\MediaSet\1" DriveLetter B
    set_value -t int "$hkcu\MediaSet\1" Format "$format"
    set_value -t int "$hkcu\MediaSet\1" Mode "$mode"
    set_value "$hkcu\MediaSet\1" Folder Backups
}

# sandbox_job_file JOBFILE SECTION LINE FORMAT MODE: a job file, UTF-16
# little-endian with byte-order mark and CR LF, holding LINE in [SECTION]
# and target 1 on with the given format and mode.
sandbox_job_file() {
    local jobfile=$1 section=$2 line=$3 format=$4 mode=$5
    {
        printf '\xff\xfe'
        printf '[General]\r\nCategory=4\r\n[%s]\r\n%s\r\n[Target#1]\r\nEnabled=1\r\nFormat=%s\r\nMode=%s\r\n' \
            "$section" "$line" "$format" "$mode" | iconv -f UTF-8 -t UTF-16LE
    } >"$jobfile"
}

# sandbox_copytree_job BIN JOBFILE SOURCE: media set 1 as a copy tree in
# full mode and a job saving SOURCE with all sub-folders on target 1.
sandbox_copytree_job() {
    local bin=$1 jobfile=$2 source=$3
    sandbox_media_set "$bin" 2 2
    sandbox_job_file "$jobfile" Folder "C:${source//\//\\}\\=;2" 2 2
}

# sandbox_wait_executors BIN SECONDS: "/EXECJOB" starts the spooler
# detached; waits until no executor of this build is left. False when one
# still runs after SECONDS.
sandbox_wait_executors() {
    local bin=$1 seconds=$2 p busy
    for _ in $(seq 1 $((seconds * 5))); do
        busy=
        for p in /proc/[0-9]*; do
            [ "$(readlink "$p/exe" 2>/dev/null)" = "$bin/cvexec" ] && { busy=1; break; }
        done
        [ -z "$busy" ] && return 0
        sleep 0.2
    done
    return 1
}
