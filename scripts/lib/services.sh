# A sample installation's settings, and local services on 127.0.0.1 that stand in for the maker's and the accounting service's
# servers: an HTTPS account service (its certificate from a CA made here, which install.ini
# trusts through CaBundle), an FTP server with the service folder SERVIS1 (TLS required),
# and an SMTP server (STARTTLS, AUTH LOGIN) that keeps what it receives. Sourced by
# scripts/demo and tools/bench/whole-run.sh (the tests start the same servers through
# tests/support/support_servers).
#
#   services_install_ini INSTALL_INI SCRAMBLE PASSWORD
#
# writes an install.ini with sample constants (a real installation gets its maker's values)
# and PASSWORD as the archive password, scrambled with SCRAMBLE, the built scramble tool.
#
#   services_ftp_data_set FOLDER INSTALL_INI SCRAMBLE
#
# writes the data set FOLDER's TOVO.INI: filtered from 01.01.2025, the end date asked, and
# uploaded by FTP into the service folder SERVIS1 with a message afterwards.
#
#   services_start FOLDER INSTALL_INI SCRAMBLE [PATH_PREFIX [HOST]]
#
# FOLDER receives the certificates, the servers' output, their folders and the mail;
# INSTALL_INI (with the scramble constants already in it) gets AccountUrl, CaBundle and
# FtpTls; SCRAMBLE is the built scramble tool. PATH_PREFIX goes before the CA's path in
# install.ini ("Z:" for a Windows program under Wine). HOST (default 127.0.0.1) is the name
# by which install.ini and the published accounts address the servers, which listen on
# 127.0.0.1; their certificate names both 127.0.0.1 and localhost. Afterwards services_ftp_root holds
# the FTP root (the service folder is $services_ftp_root/prenosi/SERVIS1), services_mail the
# folder of received mail, FOLDER/https_requests.log the account service's requests,
# FOLDER/ftp_commands.log the FTP server's commands (the password hidden), and
# services_web_port, services_ftp_port and services_smtp_port
# the ports. services_stop stops every server by its process id; the caller's EXIT trap
# should call it.

services_pids=""

services_install_ini() {
    local ini=$1 scramble=$2 password=$3 scrambled
    cat >"$ini" <<INI
[Install]
AccountUrl=https://accounts.example.invalid/prenos/
AccountFallbackUrl=https://accounts-fallback.example.invalid/ftp/
SmtpAccountFile=smtp.txt
SenderAddress=demo@example.invalid
UpdateInfoUrl=https://updates.example.invalid/prenos/qvt/tovo.inf
UpdatePublicKey=update-public.pem
ScrambleSeed=0x3A71
ScrambleMultiplier=0x6C07
ScrambleAddend=0x2F1B
AnsiCodePage=1250
OemCodePage=852
MakerName=Program za prenos podatkov: Demo d.o.o. (example.invalid)
MakerWebsite=https://www.example.invalid/
MakerEmail=info@example.invalid
INI
    scrambled=$(printf '%s\n' "$password" | "$scramble" --ini "$ini")
    printf 'ArchivePassword=%s\r\n' "$scrambled" >>"$ini"
}

services_ftp_data_set() {
    local folder=$1 ini=$2 scramble=$3 servis
    servis=$(printf 'SERVIS1\n' | "$scramble" --ini "$ini" | tr -d '\r\n')
    printf '[Setup]\r\nKopiraj1=0\r\nDatumod=01.01.2025\r\nAskDate=1\r\nFTP=1\r\nServis=%s\r\nID=1\r\nMail=0\r\nMessage=1\r\n' \
        "$servis" >"$folder/TOVO.INI"
}

services_stop() {
    [ -n "$services_pids" ] && [ -f "$services_pids" ] || return 0
    while read -r pid; do kill "$pid" 2>/dev/null || true; done <"$services_pids"
}

# Starts a server script of tests/servers with its output in FOLDER/NAME.* and prints the
# port it listens on. It runs in a command substitution, a subshell, so the process ids go
# to a file.
services_launch() {
    local folder=$1 name=$2 script_root
    shift 2
    script_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
    /usr/bin/python3 "$script_root/tests/servers/$name.py" "$@" \
        >"$folder/$name.out" 2>"$folder/$name.log" &
    echo $! >>"$services_pids"
    for _ in $(seq 1 300); do
        if grep -q '^PORT ' "$folder/$name.out" 2>/dev/null; then
            sed -n 's/^PORT //p' "$folder/$name.out"
            return
        fi
        if ! kill -0 "$!" 2>/dev/null; then break; fi
        sleep 0.1
    done
    echo "the local $name did not start; see $folder/$name.log" >&2
    return 1
}

services_start() {
    local folder=$1 ini=$2 scramble=$3 path_prefix=${4:-} host=${5:-127.0.0.1}
    mkdir -p "$folder"
    services_pids=$folder/pids
    : >"$services_pids"

    # A CA and a certificate for 127.0.0.1 signed by it.
    local certs=$folder/certs
    mkdir -p "$certs"
    (
        cd "$certs"
        ec=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
        openssl req -x509 "${ec[@]}" -keyout ca.key -out ca.pem -days 30 \
            -subj "/CN=tovo local services CA" 2>/dev/null
        openssl req "${ec[@]}" -keyout server.key -out server.csr -subj "/CN=127.0.0.1" 2>/dev/null
        printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\n' >ext.cnf
        openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial \
            -out server.pem -days 30 -extfile ext.cnf 2>/dev/null
    )
    local tls=(--cert "$certs/server.pem" --key "$certs/server.key")

    # The accounting service's FTP server: its service folder SERVIS1 under the root "prenosi".
    services_ftp_root=$folder/ftp
    mkdir -p "$services_ftp_root/prenosi/SERVIS1"
    local ftp_password
    ftp_password=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
    services_ftp_port=$(services_launch "$folder" ftp_server --root "$services_ftp_root" \
        --user demo --password "$ftp_password" --tls offer "${tls[@]}" \
        --log "$folder/ftp_commands.log")

    # The maker's account service publishes the FTP account, scrambled.
    mkdir -p "$folder/web/prenos"
    printf '%s;demo;%s;%s;prenosi\n' "$host" "$ftp_password" "$services_ftp_port" |
        "$scramble" --ini "$ini" | tr -d '\r\n' >"$folder/web/prenos/qvt.ftp"
    services_web_port=$(services_launch "$folder" https_server --root "$folder/web" "${tls[@]}" \
        --log "$folder/https_requests.log")

    # The notification e-mail after the upload: the service folder names the address, the
    # account service publishes the SMTP account (STARTTLS required, AUTH LOGIN), and the
    # SMTP server keeps what it receives in FOLDER/mail.
    printf 'racunovodja@servis.example\r\n' >"$services_ftp_root/prenosi/SERVIS1/SERVIS1.mail"
    services_mail=$folder/mail
    local smtp_password
    smtp_password=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
    services_smtp_port=$(services_launch "$folder" smtp_server --save "$services_mail" \
        --starttls "${tls[@]}" --user demo --password "$smtp_password")
    printf '%s\001demo\001%s\001%s\0013\0012' "$host" "$smtp_password" "$services_smtp_port" |
        "$scramble" --ini "$ini" --whole | tr -d '\r\n' >"$folder/web/prenos/smtp.txt"

    sed -i "s|^AccountUrl=.*|AccountUrl=https://$host:$services_web_port/prenos/|;
            s|^AccountFallbackUrl=.*|AccountFallbackUrl=|" "$ini"
    printf 'CaBundle=%s\r\nFtpTls=require\r\n' "$path_prefix$certs/ca.pem" >>"$ini"
}
