// The main() of a folder's test program: each test source keeps its own QTEST_MAIN, whose main() the build
// renames to tarvio_test_main_<test> (see tests/CMakeLists.txt). The program's own name (a link named after
// the test) or its first argument picks the test; the remaining arguments are QTest's.
#include <cstdio>
#include <cstring>

#define TARVIO_TEST(name) extern "C" int tarvio_test_main_##name(int, char**);
#include "tarvio_test_list.h"
#undef TARVIO_TEST

namespace {

struct Test {
    const char* name;
    int (*run)(int, char**);
};

const Test tests[] = {
#define TARVIO_TEST(name) {#name, &tarvio_test_main_##name},
#include "tarvio_test_list.h"
#undef TARVIO_TEST
};

const Test* find(const char* name)
{
    for (const Test& test : tests) {
        if (std::strcmp(test.name, name) == 0)
            return &test;
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    const char* self = argc > 0 ? std::strrchr(argv[0], '/') : nullptr;
    self = self ? self + 1 : (argc > 0 ? argv[0] : "");
    if (const Test* test = find(self))
        return test->run(argc, argv);
    if (argc > 1) {
        if (const Test* test = find(argv[1])) {
            // QTest reads its options from argv[1] on and names the run after argv[0].
            argv[1] = argv[0];
            return test->run(argc - 1, argv + 1);
        }
    }
    std::fprintf(stderr, "usage: %s <test> [QTest options]\ntests:\n", self);
    for (const Test& test : tests)
        std::fprintf(stderr, "  %s\n", test.name);
    return 2;
}
