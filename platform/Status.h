#pragma once
// One error type for the layers below the window: an operation either succeeds, is
// cancelled by the person, or fails with a kind that callers act on (a run that may pass
// is retried, a full disk is told apart from a missing table) and the clear Slovenian text
// that the shell shows to the operator.

#include <cassert>
#include <optional>
#include <string>
#include <utility>

namespace platform {

class [[nodiscard]] Status
{
public:
    enum class Kind
    {
        Ok,
        Failed,       // a failure of no more particular kind
        NotFound,     // a file, folder, table or remote object that is not there
        Io,           // reading or writing failed (a read error, a damaged file, access denied)
        NoSpace,      // the disk or the quota is full
        Busy,         // another run or program holds what this one needs; it may pass
        BadValue,     // a setting, an argument or a file's content that cannot be used
        Network,      // the network or a server failed; it may pass
        Cancelled,    // the person stopped the operation; there is nothing to report
        LoginRefused, // a server refused the user name or password; trying again will not help
    };

    Status() = default; // success

    static Status error(std::string message) { return Status(Kind::Failed, std::move(message)); }
    static Status notFound(std::string message)
    {
        return Status(Kind::NotFound, std::move(message));
    }
    static Status io(std::string message) { return Status(Kind::Io, std::move(message)); }
    static Status noSpace(std::string message) { return Status(Kind::NoSpace, std::move(message)); }
    static Status busy(std::string message) { return Status(Kind::Busy, std::move(message)); }
    static Status badValue(std::string message)
    {
        return Status(Kind::BadValue, std::move(message));
    }
    static Status network(std::string message) { return Status(Kind::Network, std::move(message)); }
    static Status cancelled() { return Status(Kind::Cancelled, std::string()); }
    static Status loginRefused(std::string message)
    {
        return Status(Kind::LoginRefused, std::move(message));
    }
    // A failure of `kind` with another text, for a caller that says what failed in its own
    // words and keeps the kind for those who act on it.
    static Status of(Kind kind, std::string message)
    {
        assert(kind != Kind::Ok && "a failure needs a failing kind");
        return Status(kind == Kind::Ok ? Kind::Failed : kind, std::move(message));
    }

    bool ok() const { return m_kind == Kind::Ok; }
    Kind kind() const { return m_kind; }
    bool isCancelled() const { return m_kind == Kind::Cancelled; }
    bool isNotFound() const { return m_kind == Kind::NotFound; }
    bool isNoSpace() const { return m_kind == Kind::NoSpace; }
    bool isBusy() const { return m_kind == Kind::Busy; }
    // A fault that may pass if the same work is tried again later.
    bool mayPass() const { return m_kind == Kind::Busy || m_kind == Kind::Network; }
    explicit operator bool() const { return ok(); }
    // The operator-facing text; empty on success and when cancelled.
    const std::string& message() const { return m_message; }
    // What a library or the system said in its own words ("No space left on device"), kept
    // for the run's record and never shown to the operator; often empty.
    const std::string& detail() const { return m_detail; }
    Status withDetail(std::string detail) const&
    {
        Status copy = *this;
        copy.m_detail = std::move(detail);
        return copy;
    }
    Status withDetail(std::string detail) &&
    {
        m_detail = std::move(detail);
        return std::move(*this);
    }

private:
    Status(Kind kind, std::string message) : m_kind(kind), m_message(std::move(message)) {}

    Kind m_kind = Kind::Ok;
    std::string m_message;
    std::string m_detail;
};

// A value or the Status that explains why there is none.
template <class T> class [[nodiscard]] Result
{
public:
    Result(T value) : m_value(std::move(value)) {}
    // `status` must be a failure or a cancellation: a Result without a value that reports
    // success is a programming error. Where assertions are off it reads as a failure, so
    // that it is never taken for a value.
    Result(Status status) : m_status(std::move(status))
    {
        assert(!m_status.ok() && "a Result needs a value or a failed Status");
        if (m_status.ok())
            m_status = Status::error("Notranja napaka programa: rezultat brez vrednosti.");
    }

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    const Status& status() const { return m_status; }
    T& value() { return *m_value; }
    const T& value() const { return *m_value; }
    T& operator*() { return *m_value; }
    const T& operator*() const { return *m_value; }
    T* operator->() { return &*m_value; }
    const T* operator->() const { return &*m_value; }

private:
    std::optional<T> m_value;
    Status m_status;
};

} // namespace platform
