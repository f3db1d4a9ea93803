// A plugin of another version of the unpack interface, which hands out its
// table whatever version it is asked for: the program must refuse it.

#include "platform/archive/unpack_abi.h"

namespace {

// Its functions are never to be called.
constexpr DarudazoUnpackFunctions kOtherVersion = {
    kDarudazoUnpackVersion + 1,
    sizeof(DarudazoUnpackFunctions),
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const DarudazoUnpackFunctions* DarudazoUnpackGetFunctions(
    uint32_t) {
  return &kOtherVersion;
}
