#pragma once

// Keep-alive probes on a connected TCP socket. A peer that vanished without closing the link
// (host switched off, network cut) then fails the next read within about two minutes, instead
// of after the system's two-hour idle time, or never when nothing was in flight.
void EnableTcpKeepAlive(int fd);

// Seconds of silence before the first probe, seconds between probes, unanswered probes.
constexpr int kTcpKeepAliveIdle = 60;
constexpr int kTcpKeepAliveInterval = 10;
constexpr int kTcpKeepAliveCount = 6;
