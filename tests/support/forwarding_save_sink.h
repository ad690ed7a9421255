// Save sinks of the 2D vector blocks that rebuild a block: every call goes on to the native
// interface of a target block with its arguments, the sink's result being the target's. The
// clip calls go to the long block's even-odd forms (StartClipRegion2, AppendClipRegion2); the
// double block has no even-odd word and drops it. QueryLong answers 0; Finish publishes the
// target's extents (Update). Attributes are put with type word 0.
//
// The 3D sink goes on to a 3D block's native interface the same way.
//
// Plain COM objects over the project's framework, so that a benchmark can use them too.
#pragma once

#include "com/object.h"
#include "morvelane.h"

#include <wrl/client.h>

namespace test {

// A sink answering IKqVectorBlockSaveSink that writes into target; null when it cannot be made.
Microsoft::WRL::ComPtr<IKqVectorBlockSaveSink> ForwardingSaveSink(IKqVectorBlockNative* target);
// A sink answering IKqVectorBlockDSaveSink that writes into target.
Microsoft::WRL::ComPtr<IKqVectorBlockDSaveSink> ForwardingSaveSinkD(IKqVectorBlockDNative* target);
// A sink answering IKqVectorBlock3DSaveSink that writes into target.
Microsoft::WRL::ComPtr<IKqVectorBlock3DSaveSink> ForwardingSaveSink3D(IKqVectorBlock3DNative* target);

}  // namespace test
