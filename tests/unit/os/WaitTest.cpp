// The portable wait: the one the native builds and ThreadSanitizer see.
#include "WaitContract.h"

namespace lpt {
namespace {

INSTANTIATE_TEST_SUITE_P(Native, WaitContract, testing::Values(TWaitKind{"Portable", &PortableWait}),
                         WaitKindName);

} // namespace
} // namespace lpt
