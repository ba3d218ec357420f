#pragma once
// The kinds of checksum of a file that a run makes or compares: the archive's fingerprint,
// the server's checksum of an upload, the files of a program update. One type with the
// network layer's, which lies beneath both.

#include "platform/TransferKinds.h"

namespace tovo {

using platform::ChecksumKind;
using platform::checksumKindName;

} // namespace tovo
