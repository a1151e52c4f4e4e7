#pragma once

#include <string>

namespace vesk::test {

// Frames of the indicator families, as the tests feed them in. The literals are split after
// the digits so that a hex escape never swallows the checksum characters after it.
inline const std::string kStx12340 =
    "\x02+0123400"
    "1F\x03";
inline const std::string kStx5000 =
    "\x02+0050000"
    "1E\x03";
// 12340 with a checksum one off.
inline const std::string kStxBadChecksum =
    "\x02+0123400"
    "1E\x03";
inline const std::string kWordMoving =
    "\x02\x22\x28\x20"
    "012340000000\r";

}  // namespace vesk::test
