#pragma once

#include <memory>

// Owners of libssh's handles, so each is released once on every path. Channels must go before
// the session they belong to.

struct ssh_session_struct;
struct ssh_channel_struct;
struct ssh_key_struct;
struct ssh_event_struct;
struct ssh_knownhosts_entry;

struct TSshSessionEnd {
    // Says goodbye without waiting (a vanished server must not hold it up), then frees.
    void operator()(ssh_session_struct* session) const noexcept;
};
struct TSshChannelFree {
    void operator()(ssh_channel_struct* channel) const noexcept;
};
struct TSshKeyFree {
    void operator()(ssh_key_struct* key) const noexcept;
};
struct TSshEventFree {
    void operator()(ssh_event_struct* event) const noexcept;
};
// Texts libssh allocates (ssh_string_free_char).
struct TSshTextFree {
    void operator()(char* text) const noexcept;
};
// A public key hash (ssh_clean_pubkey_hash).
struct TSshHashFree {
    void operator()(unsigned char* hash) const noexcept;
};

// One parsed line of a known-hosts file (ssh_knownhosts_entry_free).
struct TSshKnownHostsEntryFree {
    void operator()(ssh_knownhosts_entry* entry) const noexcept;
};

using TSshSession = std::unique_ptr<ssh_session_struct, TSshSessionEnd>;
using TSshChannelHandle = std::unique_ptr<ssh_channel_struct, TSshChannelFree>;
using TSshKey = std::unique_ptr<ssh_key_struct, TSshKeyFree>;
using TSshEvent = std::unique_ptr<ssh_event_struct, TSshEventFree>;
using TSshText = std::unique_ptr<char, TSshTextFree>;
using TSshHash = std::unique_ptr<unsigned char, TSshHashFree>;
using TSshKnownHostsEntry = std::unique_ptr<ssh_knownhosts_entry, TSshKnownHostsEntryFree>;
