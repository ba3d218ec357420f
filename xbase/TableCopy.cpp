#include "xbase/TableImpl.h"

#include "platform/Paths.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace xbase {
namespace {

namespace fs = std::filesystem;

// Blocks small enough to stay in the second-level cache while their records are tested.
constexpr size_t kCopyBuffer = 256 * 1024;

// A file beside `target` that no one else uses; the copy is renamed over `target` at the end.
bool createTemporary(const std::string& target, File& file, std::string& tempPath,
                     std::string& reason)
{
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int attempt = 0; attempt < 20; ++attempt) {
        char suffix[64];
        // The clock value, cut to 32 bits, separates runs; the counter separates copies within the
        // process and changes with each retry. The suffix follows the full target name, so the
        // file lies in the target's directory and the final rename does not cross directories.
        std::snprintf(suffix, sizeof suffix, ".%llx%x.tmp",
                      static_cast<unsigned long long>(stamp) & 0xFFFFFFFFull, counter++);
        tempPath = target + suffix;
        if (file.open(tempPath, File::Mode::CreateNew, reason))
            return true;
    }
    return false;
}

// The memo file of a copy: the copy's name with the memo extension, in the case of the
// copy's own extension ("racn.dbf" -> "racn.fpt").
std::string memoPathFor(const std::string& copyPath, const std::string& memoPath)
{
    const fs::path copy = pathOf(copyPath);
    std::string ext = utf8Of(pathOf(memoPath).extension());
    const std::string copyExt = utf8Of(copy.extension());
    // The extension includes its dot, so index 1 is its first letter. A copy without an extension
    // gets the memo extension in upper case.
    const bool lower = copyExt.size() > 1 && std::islower(static_cast<unsigned char>(copyExt[1]));
    for (char& c : ext)
        c = char(lower ? std::tolower(static_cast<unsigned char>(c))
                       : std::toupper(static_cast<unsigned char>(c)));
    fs::path result = copy;
    result.replace_extension(pathOf(ext));
    return utf8Of(result);
}

bool copyWhole(const std::string& from, File& to, std::vector<uint8_t>& buffer)
{
    File in;
    std::string reason;
    if (!in.open(from, File::Mode::Read, reason))
        return false;
    for (;;) {
        const size_t n = in.readNext(buffer.data(), buffer.size());
        if (n == 0)
            return true;
        if (!to.write(buffer.data(), n))
            return false;
    }
}

} // namespace

platform::Status Table::copyVisibleTo(const std::string& path, const ProgressCallback& progress,
                                      CopyCounts* counts) const
{
    Impl& d = *m_impl;
    // The kind of the system's error travels with the text, so that a full disk is told as such.
    using Kind = platform::Status::Kind;
    auto fail = [&](const std::string& what, Kind kind = Kind::Failed) {
        return platform::Status::of(kind, path + ": kopije tabele " + d.path +
                                              " ni mogoče zapisati (" + what + ")");
    };
    std::error_code ec;
    if (fs::exists(pathOf(path), ec) && fs::equivalent(pathOf(path), pathOf(d.path), ec))
        return fail("tabele ni mogoče kopirati same vase");

    int lastReported = -1;
    auto report = [&](int percent) {
        while (progress && lastReported < percent)
            progress(++lastReported);
    };

    File out;
    std::string tempPath, reason;
    if (!createTemporary(path, out, tempPath, reason))
        return fail(reason, systemErrorKind());
    std::string memoTemp;
    std::string memoPlaced; // a memo file already renamed into place, without its table
    auto abandon = [&](const std::string& what, Kind kind = Kind::Failed) {
        out.close();
        fs::remove(pathOf(tempPath), ec);
        if (!memoTemp.empty())
            fs::remove(pathOf(memoTemp), ec);
        if (!memoPlaced.empty())
            fs::remove(pathOf(memoPlaced), ec);
        return fail(what, kind);
    };

    int year, month, day;
    today(year, month, day);
    std::vector<uint8_t> header = copyHeader(d.header, 0, year, month, day);
    if (!out.write(header.data(), header.size()))
        return abandon(systemError(), systemErrorKind());

    report(0);
    const uint32_t len = d.header.recordLength;
    const uint32_t total = d.header.recordCount;
    const uint32_t perChunk =
        std::max(1u, std::min(total, uint32_t(std::max<size_t>(1, kCopyBuffer / len))));
    std::vector<uint8_t> in(size_t(perChunk) * len);
    std::vector<uint8_t> buffered(size_t(perChunk) * len);
    size_t used = 0;
    uint32_t kept = 0;
    for (uint32_t first = 0; first < total;) {
        const uint32_t n = std::min(perChunk, total - first);
        if (!d.file.readAt(d.header.headerLength + uint64_t(first) * len, in.data(),
                           size_t(n) * len))
            return abandon("izvirne tabele ni bilo mogoče prebrati: " + systemError(), Kind::Io);
        const uint8_t* rec = in.data();
        for (uint32_t i = 0; i < n; ++i, rec += len) {
            if (d.visible(rec)) {
                std::memcpy(buffered.data() + used, rec, len);
                used += len;
                ++kept;
            }
        }
        if (used > 0) {
            if (!out.write(buffered.data(), used))
                return abandon(systemError(), systemErrorKind());
            used = 0;
        }
        first += n;
        report(int(uint64_t(first) * 100 / total));
    }
    const uint8_t eof = 0x1A;
    patchHeader(header, kept, year, month, day);
    if (!out.write(&eof, 1) || !out.writeAt(0, header.data(), header.size()) || !out.close())
        return abandon(systemError(), systemErrorKind());

    std::string memoTarget;
    if (!d.memoPath.empty()) {
        memoTarget = memoPathFor(path, d.memoPath);
        File memo;
        if (!createTemporary(memoTarget, memo, memoTemp, reason))
            return abandon("datoteka memo: " + reason);
        in.resize(std::max<size_t>(in.size(), 64 * 1024));
        if (!copyWhole(d.memoPath, memo, in) || !memo.close())
            return abandon("datoteka memo: " + systemError(), systemErrorKind());
        if (!platform::renameReplacing(memoTemp, memoTarget, reason))
            return abandon("datoteka memo: " + reason);
        memoTemp.clear();
        memoPlaced = memoTarget;
    }
    if (!platform::renameReplacing(tempPath, path, reason))
        return abandon(reason);
    report(100);
    if (counts) {
        counts->read = total;
        counts->kept = kept;
    }
    return {};
}

} // namespace xbase
