#pragma once

// Whether a cron daemon runs on this computer: scheduled batch files start only then.

// A process named cron, crond or cronie (busybox's crond included), found in /proc.
bool CronDaemonRuns();
