/*
 * Deleters that pass each libssh handle to its matching release call, for the unique_ptr aliases
 * of the header.
 */
#include "ssh/SshHandle.h"

#include <libssh/libssh.h>

void TSshSessionEnd::operator()(ssh_session_struct* session) const noexcept
{
    ssh_set_blocking(session, 0);
    ssh_disconnect(session);
    ssh_free(session);
}

void TSshChannelFree::operator()(ssh_channel_struct* channel) const noexcept
{
    ssh_channel_free(channel);
}

void TSshKeyFree::operator()(ssh_key_struct* key) const noexcept
{
    ssh_key_free(key);
}

void TSshEventFree::operator()(ssh_event_struct* event) const noexcept
{
    ssh_event_free(event);
}

void TSshTextFree::operator()(char* text) const noexcept
{
    ssh_string_free_char(text);
}

void TSshHashFree::operator()(unsigned char* hash) const noexcept
{
    // ssh_clean_pubkey_hash takes the address of a pointer; here it gets the parameter's own copy.
    ssh_clean_pubkey_hash(&hash);
}

void TSshKnownHostsEntryFree::operator()(ssh_knownhosts_entry* entry) const noexcept
{
    ssh_knownhosts_entry_free(entry);
}
