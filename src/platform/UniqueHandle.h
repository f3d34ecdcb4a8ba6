#pragma once

#include <unistd.h>

#include <utility>

// Owns a file descriptor (a file, socket or pipe end) and closes it once, when the owner goes or
// is given another descriptor. -1 means none.
class TUniqueFd {
public:
    TUniqueFd() = default;
    explicit TUniqueFd(int fd) noexcept
        : FFd(fd)
    {
    }
    ~TUniqueFd() { Reset(); }
    TUniqueFd(TUniqueFd&& other) noexcept
        : FFd(other.Release())
    {
    }
    TUniqueFd& operator=(TUniqueFd&& other) noexcept
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }
    TUniqueFd(const TUniqueFd&) = delete;
    TUniqueFd& operator=(const TUniqueFd&) = delete;

    int Get() const noexcept { return FFd; }
    bool Valid() const noexcept { return FFd >= 0; }
    explicit operator bool() const noexcept { return Valid(); }
    // Gives the descriptor up without closing it.
    int Release() noexcept { return std::exchange(FFd, -1); }
    // Closes the descriptor held, if any, and takes fd.
    void Reset(int fd = -1) noexcept
    {
        const int old = std::exchange(FFd, fd);
        if (old >= 0)
            ::close(old);
    }

private:
    int FFd = -1;
};
