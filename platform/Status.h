#pragma once
// One error type for the layers below the window: an operation either succeeds, is
// cancelled by the person, or carries the clear text that the shell shows to the operator.

#include <cassert>
#include <optional>
#include <string>
#include <utility>

namespace platform {

class [[nodiscard]] Status
{
public:
    Status() = default; // success

    static Status error(std::string message) { return Status(Kind::Failed, std::move(message)); }
    // The person stopped the operation; there is nothing to report.
    static Status cancelled() { return Status(Kind::Cancelled, std::string()); }

    bool ok() const { return m_kind == Kind::Ok; }
    bool isCancelled() const { return m_kind == Kind::Cancelled; }
    explicit operator bool() const { return ok(); }
    // The operator-facing text; empty on success and when cancelled.
    const std::string& message() const { return m_message; }

private:
    enum class Kind
    {
        Ok,
        Failed,
        Cancelled,
    };
    Status(Kind kind, std::string message) : m_kind(kind), m_message(std::move(message)) {}

    Kind m_kind = Kind::Ok;
    std::string m_message;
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
