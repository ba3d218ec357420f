#!/usr/bin/env bash
# What the clerk waits for: a whole `tovo --run` (whole copy of the tables into the work
# folder, pack, test, FTP upload under a temporary name, rename, confirmation) against the
# script an administrator would write for the same job on the same tables:
#
#   cp TABLES WORK/; zip -6 -P PASSWORD ARCHIVE WORK/*; unzip -t -P PASSWORD ARCHIVE
#   curl -T ARCHIVE ftp://.../NAME.part -Q "-RNFR NAME.part" -Q "-RNTO NAME"
#
# Both deliver to the same local ProFTPD (plain FTP for both, so that neither pays for TLS);
# tovo takes the FTP account from a local HTTPS account service, as an installation does.
# Reports the median of ROUNDS rounds of each (taken in turn), the load average around the
# measurement, and the ratio. Target: tovo at least 2 times as fast in wall time as the
# script.
#
# usage: tools/bench/whole-run.sh [BUILD_DIR] [RECORDS] [ROUNDS]
#   BUILD_DIR  build folder with tovo/tovo, tools/karven-sample and tools/scramble
#              (default: build)
#   RECORDS    invoice records of the generated data set (default 1000000, about 1 GB)
#   ROUNDS     rounds of each (default 3)
# TOVO_PROGRAM in the environment names another tovo to measure (an older build).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=${1:-build}
records=${2:-1000000}
rounds=${3:-3}
case "$build" in /*) ;; *) build=$root/$build ;; esac
tovo=${TOVO_PROGRAM:-$build/tovo/tovo}
sample=$build/tools/karven-sample/karven-sample
scramble=$build/tools/scramble/scramble
for program in "$tovo" "$sample" "$scramble" /usr/sbin/proftpd zip unzip curl openssl python3 /usr/bin/time; do
    command -v "$program" >/dev/null || { echo "missing: $program (build the targets tovo, karven-sample and scramble; scripts/setup)" >&2; exit 2; }
done

scratch=$(mktemp -d)
proftpd_pid=""
source scripts/lib/services.sh
cleanup() {
    services_stop
    if [ -n "$proftpd_pid" ]; then kill "$proftpd_pid" 2>/dev/null || true; fi
    rm -rf "$scratch"
}
trap cleanup EXIT

# The installation: the program folder with install.ini, one generated data set that a run
# copies whole and uploads by FTP into the service folder SERVIS1, without a notification.
password=$(head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n' | head -c 17)
program=$scratch/program
mkdir -p "$program"
cp "$tovo" "$program/tovo"
services_install_ini "$program/install.ini" "$scramble" "$password"
karven=$scratch/karven
"$sample" "$karven" --data-sets 1 --records "$records" --seed 7 >/dev/null
data_set=$(cd "$karven" && ls -d -- */ | head -n1)
data_set=${data_set%/}
servis=$(printf 'SERVIS1\n' | "$scramble" --ini "$program/install.ini" | tr -d '\r\n')
printf '[Setup]\r\nKopiraj1=1\r\nAskDate=0\r\nFTP=1\r\nServis=%s\r\nID=1\r\nMail=0\r\nMessage=0\r\n' \
    "$servis" >"$karven/$data_set/TOVO.INI"

# ProFTPD on 127.0.0.1 with one account whose home is the FTP root; a free port is found by
# binding port 0, and another is tried if the server loses it to another program.
ftp_root=$scratch/ftp
service_folder=$ftp_root/prenosi/SERVIS1
mkdir -p "$service_folder" "$scratch/proftpd"
ftp_user=prenos
ftp_password=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
printf '%s:%s:%s:%s::%s:/bin/sh\n' "$ftp_user" "$(openssl passwd -6 "$ftp_password")" \
    "$(id -u)" "$(id -g)" "$ftp_root" >"$scratch/proftpd/passwd"
printf '%s:x:%s:\n' "$(id -gn)" "$(id -g)" >"$scratch/proftpd/group"
chmod 600 "$scratch/proftpd/passwd" "$scratch/proftpd/group"
free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
greets() { # port: the server answers with its 220 greeting
    timeout 2 bash -c "exec 3<>/dev/tcp/127.0.0.1/$1 && head -c 3 <&3" 2>/dev/null | grep -q '^220'
}
for _ in 1 2 3; do
    ftp_port=$(free_port)
    cat >"$scratch/proftpd/proftpd.conf" <<CONF
ServerType standalone
ServerName "tovo bench"
Port $ftp_port
DefaultAddress 127.0.0.1
SocketBindTight on
UseIPv6 off
User $(id -un)
Group $(id -gn)
PidFile $scratch/proftpd/proftpd.pid
ScoreboardFile $scratch/proftpd/proftpd.scoreboard
DelayTable none
WtmpLog off
UseReverseDNS off
ModulePath /usr/lib/proftpd
LoadModule mod_digest.c
AuthOrder mod_auth_file.c
AuthUserFile $scratch/proftpd/passwd
AuthGroupFile $scratch/proftpd/group
RequireValidShell off
RootLogin on
DefaultRoot ~
AllowOverwrite on
AllowStoreRestart on
DigestEngine on
DigestAlgorithms all
SystemLog $scratch/proftpd/system.log
TransferLog none
CONF
    /usr/sbin/proftpd -n -c "$scratch/proftpd/proftpd.conf" >"$scratch/proftpd/out.log" 2>&1 &
    proftpd_pid=$!
    for _ in $(seq 1 200); do
        if greets "$ftp_port" || ! kill -0 "$proftpd_pid" 2>/dev/null; then break; fi
        sleep 0.1
    done
    if greets "$ftp_port"; then break; fi
    kill "$proftpd_pid" 2>/dev/null || true
    wait "$proftpd_pid" 2>/dev/null || true
    proftpd_pid=""
done
[ -n "$proftpd_pid" ] || { echo "ProFTPD did not start:" >&2; cat "$scratch/proftpd/"*.log >&2; exit 1; }

# The account service (HTTPS, its certificate from a CA made here) publishes the FTP account.
certs=$scratch/certs
mkdir -p "$certs"
(
    cd "$certs"
    ec=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
    openssl req -x509 "${ec[@]}" -keyout ca.key -out ca.pem -days 2 -subj "/CN=tovo bench CA" 2>/dev/null
    openssl req "${ec[@]}" -keyout server.key -out server.csr -subj "/CN=127.0.0.1" 2>/dev/null
    printf 'subjectAltName=IP:127.0.0.1\n' >ext.cnf
    openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem \
        -days 2 -extfile ext.cnf 2>/dev/null
)
services_pids=$scratch/pids
: >"$services_pids"
mkdir -p "$scratch/web/prenos"
printf '127.0.0.1;%s;%s;%s;prenosi\n' "$ftp_user" "$ftp_password" "$ftp_port" |
    "$scramble" --ini "$program/install.ini" | tr -d '\r\n' >"$scratch/web/prenos/qvt.ftp"
web_port=$(services_launch "$scratch" https_server --root "$scratch/web" \
    --cert "$certs/server.pem" --key "$certs/server.key")
sed -i "s|^AccountUrl=.*|AccountUrl=https://127.0.0.1:$web_port/prenos/|;
        s|^AccountFallbackUrl=.*|AccountFallbackUrl=|" "$program/install.ini"
printf 'CaBundle=%s\r\nFtpTls=off\r\n' "$certs/ca.pem" >>"$program/install.ini"

export VERANT=$karven
source tools/bench/measure.sh
# What arrived in the service folder: one archive under the final name, whole and readable
# with the password; then it is taken away for the next round.
arrived() { # label
    local stored
    stored=$(find "$service_folder" -maxdepth 1 -type f)
    if [ "$(echo "$stored" | grep -c .)" -ne 1 ] || [ "${stored##*.}" != zip ]; then
        echo "$1: not one archive in the service folder: $stored" >&2
        exit 1
    fi
    unzip -qq -t -P "$password" "$stored" >/dev/null || { echo "$1: the stored archive fails unzip -t" >&2; exit 1; }
    echo "$stored" >"$scratch/stored.$1"
    stat -c %s "$stored" >"$scratch/size.$1"
    rm -f "$stored"
}

# The administrator's script: the same tables the run copies (those of its work folder),
# from where the run takes them (the data set's folder, else the installation's root).
admin_script() {
    local work=$scratch/admin-work archive=$scratch/admin/ARCHIVE.ZIP name part f source
    rm -rf "$work" "$scratch/admin"
    mkdir -p "$work" "$scratch/admin"
    for f in "$program"/TEMP/*.dbf; do
        name=$(basename "$f" | tr '[:lower:]' '[:upper:]')
        source=$karven/$data_set/$name
        [ -e "$source" ] || source=$karven/$name
        cp "$source" "$work/$(basename "$f")"
    done
    zip -q -j -6 -P "$password" "$archive" "$work"/*.dbf
    unzip -qq -t -P "$password" "$archive"
    name=$(basename "$(cat "$scratch/stored.tovo")")
    part=$name.part
    curl -sS --connect-timeout 10 --max-time 3600 --netrc-file "$scratch/netrc" -T "$archive" \
        "ftp://127.0.0.1:$ftp_port/prenosi/SERVIS1/$part" -Q "-RNFR $part" -Q "-RNTO $name"
}
printf 'machine 127.0.0.1 login %s password %s\n' "$ftp_user" "$ftp_password" >"$scratch/netrc"
chmod 600 "$scratch/netrc"
export -f admin_script
export scratch program karven data_set password ftp_port

# A first run of each warms the cache and checks that both deliver.
measure tovo "$program/tovo" --run --data-set "$data_set"
arrived tovo
measure script bash -c admin_script
arrived script
: >"$scratch/rounds.tovo"
: >"$scratch/rounds.script"
bytes=$(cat "$program"/TEMP/*.dbf | wc -c)
files=$(ls "$program"/TEMP/*.dbf | wc -l)

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for _ in $(seq "$rounds"); do
    measure tovo "$program/tovo" --run --data-set "$data_set"
    arrived tovo
    measure script bash -c admin_script
    arrived script
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

awk -v bytes="$bytes" -v files="$files" -v rounds="$rounds" -v ours="$(median tovo)" \
    -v script="$(median script)" -v cpus="$(nproc)" -v before="$load_before" -v after="$load_after" \
    -v oursize="$(cat "$scratch/size.tovo")" -v scriptsize="$(cat "$scratch/size.script")" 'BEGIN {
    split(ours, o, " "); split(script, s, " ");
    mb = bytes / 1e6;
    printf "tables: %d files, %.1f MB copied whole; median of %d rounds after a warm-up each\n", files, mb, rounds;
    printf "CPUs: %d; load average (1, 5, 15 min) %s before, %s after\n", cpus, before, after;
    printf "%-40s %9s %9s %12s %9s\n", "", "wall s", "CPU s", "peak memory", "archive";
    row = "%-40s %9.2f %9.2f %8.1f MiB %6.1f MB\n";
    printf row, "tovo --run (copy, pack, test, upload)", o[1], o[2] + o[3], o[4] / 1024, oursize / 1e6;
    printf row, "script (cp, zip, unzip -t, curl -T)", s[1], s[2] + s[3], s[4] / 1024, scriptsize / 1e6;
    printf "ratio script / tovo: wall %.2fx, CPU %.2fx\n", s[1] / o[1], (s[2] + s[3]) / (o[2] + o[3]);
    printf "target (tovo at least 2x as fast in wall time): %s\n", (s[1] / o[1] >= 2) ? "met" : "NOT met";
}'
