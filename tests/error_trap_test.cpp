// ErrorTrap: the X errors of the requests made under a trap are caught as refusals, those of
// one extension's requests or of any; every other error, and one of a request made before the
// trap was set, still goes to the handler set before it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "tests/support/xclient.h"
#include "tests/support/xvfb.h"
#include "window/x11/error_trap.h"

namespace {

int errors_seen = 0; // by the handler that stands for the shell's

int count_error(Display*, XErrorEvent*) {
    ++errors_seen;
    return 0;
}

// A request the server refuses with BadPixmap, one of the core protocol's.
void free_no_pixmap(Display* d) {
    XFreePixmap(d, 0x1FFFFFFF);
}

struct TrapCase {
    const char* name;
    bool extension_opcode; // the trap is for MIT-SHM's requests alone
    bool requested_before; // the refused request goes before the trap is set
    bool caught;           // what the trap says
};
void PrintTo(const TrapCase& c, std::ostream* out) {
    *out << c.name;
}

class Trap : public testing::TestWithParam<TrapCase> {};

TEST_P(Trap, CatchesOnlyWhatItIsFor) {
    XvfbServer server("640x480x24");
    XClient client;
    Display* d = client.display();
    int opcode = 0, event_base = 0, error_base = 0;
    ASSERT_TRUE(XQueryExtension(d, "MIT-SHM", &opcode, &event_base, &error_base));
    XSync(d, False);
    errors_seen = 0;
    const XErrorHandler before = XSetErrorHandler(count_error);
    if (GetParam().requested_before) free_no_pixmap(d);
    {
        ErrorTrap trap(d, GetParam().extension_opcode ? opcode : 0);
        if (!GetParam().requested_before) free_no_pixmap(d);
        EXPECT_EQ(error_caught(trap), GetParam().caught);
    }
    XSync(d, False);
    EXPECT_EQ(errors_seen, GetParam().caught ? 0 : 1) << "errors the handler before it saw";
    EXPECT_EQ(XSetErrorHandler(before), count_error) << "the handler before it not put back";
}

INSTANTIATE_TEST_SUITE_P(Errors, Trap,
                         testing::Values(TrapCase{"OfAnyRequest", false, false, true},
                                         TrapCase{"OfAnotherExtension", true, false, false},
                                         TrapCase{"OfARequestBeforeIt", false, true, false}),
                         [](const testing::TestParamInfo<TrapCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
