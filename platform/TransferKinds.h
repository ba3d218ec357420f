#pragma once
// Kinds that the transfer program's core and its network layer both speak of, although
// neither sees the other: the checksums of a file and how requests reach their servers.
// Here, beneath both, so that each kind is one type from the installation's settings to
// the request that uses it.

namespace platform {

// The kinds of checksum of a file that a run makes or compares (the archive's fingerprint,
// an FTP server's checksum of an upload, the files of a program update), strongest first.
enum class ChecksumKind
{
    Sha256,
    Sha1,
    Md5,
    Crc32, // the CRC-32 of ZIP
};

// The kind's name as the history stores it, the person reads it and FTP's HASH and OPTS HASH
// name it: "SHA-256", "SHA-1", "MD5", "CRC32".
constexpr const char* checksumKindName(ChecksumKind kind)
{
    switch (kind) {
    case ChecksumKind::Sha256:
        return "SHA-256";
    case ChecksumKind::Sha1:
        return "SHA-1";
    case ChecksumKind::Md5:
        return "MD5";
    case ChecksumKind::Crc32:
        break;
    }
    return "CRC32";
}

// How requests reach their servers.
enum class ProxyMode
{
    Direct, // straight to the server; proxies named in the environment are never asked
    System, // the system's proxy: on Windows the user's Internet Options (a fixed proxy, an
            // automatic configuration script, automatic detection) or else the machine's
            // WinHTTP proxy; elsewhere the environment's proxy variables, as curl reads them
    Url,    // the one proxy that the setting names
};

} // namespace platform
