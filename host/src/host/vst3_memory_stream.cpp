/*
 * Serves a growable byte vector to plug-ins as a VST3 IBStream, so state can be saved into memory
 * or loaded back from it. The static table's read, write, seek and tell functions all act on one
 * cursor, position_, which may sit past the end of the data. Each of those four calls adds one to
 * calls_. A nonzero max_chunk_bytes caps how much one read or write moves, so a caller that wants
 * everything must loop until the transfer is done.
 */
#include <host/vst3_memory_stream.hpp>

#include <algorithm>
#include <cstring>

namespace host {

using namespace vst3_abi;

// stream_ pairs the shared function table with this object's address.
Vst3MemoryStream::Vst3MemoryStream(std::size_t max_chunk_bytes)
    : max_chunk_bytes_(max_chunk_bytes), stream_{{&vtbl}, this} {}

Vst3MemoryStream::Vst3MemoryStream(std::span<const std::uint8_t> bytes, std::size_t max_chunk_bytes)
    : bytes_(bytes.begin(), bytes.end()), max_chunk_bytes_(max_chunk_bytes), stream_{{&vtbl}, this} {}

namespace {

// Clamps the size of one transfer: a negative request counts as 0 and a limit of 0 means no cap.
// Asking for 10 moves 10 with limit 0 or 16, and 3 with limit 3.
std::size_t chunk(int32 asked, std::size_t limit) {
    auto n = static_cast<std::size_t>(std::max<int32>(asked, 0));
    return limit != 0 ? std::min(n, limit) : n;
}

}  // namespace

const IBStream::Vtbl Vst3MemoryStream::vtbl = {
    {[](void* self, const TUID iid, void** object) VST3_ABI_CALL -> tresult {
         if (object == nullptr) return kInvalidArgument;
         // Only FUnknown and IBStream are offered, both answered by the same object.
         const bool offered = FUnknown::iid.matches(iid) || IBStream::iid.matches(iid);
         *object = offered ? self : nullptr;
         if (!offered) return kNoInterface;
         // held_references_ is changed here and by addRef and release, but nothing in the table
         // frees the stream; its lifetime stays with its C++ owner.
         ++owner_of(self).held_references_;
         return kResultOk;
     },
     [](void* self) VST3_ABI_CALL -> uint32 { return static_cast<uint32>(++owner_of(self).held_references_ + 1); },
     [](void* self) VST3_ABI_CALL -> uint32 { return static_cast<uint32>(--owner_of(self).held_references_ + 1); }},
    [](void* self, void* buffer, int32 num_bytes, int32* num_bytes_read) VST3_ABI_CALL -> tresult {
        Vst3MemoryStream& s = owner_of(self);
        ++s.calls_;
        // The count is zeroed before validation, so a refused or empty read still reports 0 bytes
        // moved.
        if (num_bytes_read != nullptr) *num_bytes_read = 0;
        if (num_bytes < 0 || (buffer == nullptr && num_bytes > 0)) return kInvalidArgument;
        // After a seek the cursor can lie past the end, for example at position 6 in 4 bytes. left
        // is then 0 rather than a wrapped-around size, so the read succeeds with 0 bytes.
        const std::size_t left = s.position_ < s.bytes_.size() ? s.bytes_.size() - s.position_ : 0;
        const std::size_t n = std::min(chunk(num_bytes, s.max_chunk_bytes_), left);
        // memcpy is skipped for an empty transfer, where buffer may be null.
        if (n > 0) std::memcpy(buffer, s.bytes_.data() + s.position_, n);
        s.position_ += n;
        if (num_bytes_read != nullptr) *num_bytes_read = static_cast<int32>(n);
        return kResultOk;
    },
    [](void* self, void* buffer, int32 num_bytes, int32* num_bytes_written) VST3_ABI_CALL -> tresult {
        Vst3MemoryStream& s = owner_of(self);
        ++s.calls_;
        // As with read, the written count is 0 on refusal or when nothing moves.
        if (num_bytes_written != nullptr) *num_bytes_written = 0;
        if (num_bytes < 0 || (buffer == nullptr && num_bytes > 0)) return kInvalidArgument;
        const std::size_t n = chunk(num_bytes, s.max_chunk_bytes_);
        // Writing 2 bytes at position 6 of a 4-byte stream resizes it to 8 bytes. A write that
        // stays inside the data overwrites in place and leaves the size alone.
        if (s.position_ + n > s.bytes_.size()) s.bytes_.resize(s.position_ + n);
        if (n > 0) std::memcpy(s.bytes_.data() + s.position_, buffer, n);
        s.position_ += n;
        if (num_bytes_written != nullptr) *num_bytes_written = static_cast<int32>(n);
        return kResultOk;
    },
    [](void* self, int64 position, int32 mode, int64* result) VST3_ABI_CALL -> tresult {
        Vst3MemoryStream& s = owner_of(self);
        ++s.calls_;
        int64 base = 0;
        // The mode picks the base: kIBSeekSet counts from 0, kIBSeekCur from the cursor and
        // kIBSeekEnd from the data size. Any other mode is refused before the cursor moves.
        if (mode == IBStream::kIBSeekCur) {
            base = static_cast<int64>(s.position_);
        } else if (mode == IBStream::kIBSeekEnd) {
            base = static_cast<int64>(s.bytes_.size());
        } else if (mode != IBStream::kIBSeekSet) {
            return kInvalidArgument;
        }
        const int64 target = base + position;
        // Seeking past the end is allowed, as for a file; a later write fills the gap with zeros.
        if (target < 0) return kInvalidArgument;
        s.position_ = static_cast<std::size_t>(target);
        if (result != nullptr) *result = target;
        return kResultOk;
    },
    [](void* self, int64* position) VST3_ABI_CALL -> tresult {
        Vst3MemoryStream& s = owner_of(self);
        ++s.calls_;
        // Only the output pointer is checked; the cursor is reported even when it lies past the
        // end.
        if (position == nullptr) return kInvalidArgument;
        *position = static_cast<int64>(s.position_);
        return kResultOk;
    },
};

}  // namespace host
