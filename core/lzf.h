// LzfCompress and LzfDecompress: the LZF stream format, used to keep DIB data packed.
//
// Plain C++ with no platform header, so that it also builds natively.
//
// The stream has no header, end marker or checksum; it ends where its bytes end. Each element
// starts with a control byte c:
//   c < 0x20   a literal run: the next c + 1 bytes are output as they are;
//   c >= 0x20  a back reference: length L = c >> 5, and when L is 7 the next byte b makes it
//              7 + b; then a byte that is the low half of the offset, o = (c & 0x1F) << 8 | byte.
//              L + 2 bytes are copied one at a time from o + 1 bytes back in the output, so an
//              offset below the length repeats what was just written.
#pragma once

#include <cstdint>

// Results.
inline constexpr int LzfOk = 0;
inline constexpr int LzfOutputTooSmall = -1;  // LzfCompress only
inline constexpr int LzfCorrupt = -2;         // LzfDecompress only
inline constexpr int LzfBadArguments = -3;

// Packs in_len bytes. *out_len is the capacity of out on entry and the packed length on
// success. Results: LzfOk; LzfOutputTooSmall when the stream does not fit (also when the work
// table cannot be allocated, which callers treat the same way: they keep the data unpacked);
// LzfBadArguments for a null out_len, a null input with a non-zero length or a null output.
// A null input of length 0 gives length 0. Packing needs 3 bytes of slack in the output, so
// even an empty input needs a capacity of 4. Deterministic: the same input always gives the
// same stream. On any failure *out_len becomes 0.
int LzfCompress(const uint8_t* in, uint32_t in_len, uint8_t* out, uint32_t* out_len);

// Unpacks in_len packed bytes. *out_len is the capacity of out on entry. Results:
//   LzfOk with *out_len = the bytes written, when the whole stream fitted;
//   LzfOk with *out_len above the capacity, when it did not: the capacity's worth (whole
//     elements only) was written and *out_len is the full unpacked size. Every caller must
//     compare *out_len with its capacity;
//   LzfCorrupt for a literal run or a reference cut off by the end of the input, a reference
//     reaching before the start of the output, or an unpacked size beyond 32 bits;
//   LzfBadArguments as for LzfCompress.
// Never reads outside the input nor writes outside the capacity, whatever the bytes are. On
// LzfCorrupt and LzfBadArguments *out_len (when not null) becomes 0.
int LzfDecompress(const uint8_t* in, uint32_t in_len, uint8_t* out, uint32_t* out_len);
