// SPDX-License-Identifier: GPL-3.0-or-later
// Test entry point: one QApplication for every test, on the offscreen
// platform unless the caller chose another one.
//
// A program that holds the tests of several files (the Windows build links
// them into one, since each program there links all of Qt) runs those of
// one file with --tests-of=NAME, NAME being the file's name without its
// folder, and fails when that file has none: a misspelt name must not pass
// for a file whose tests all passed.
#include <QApplication>
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char* fileName(const char* path)
{
    const char* name = path;
    for (const char* c = path; *c; ++c)
        if (*c == '/' || *c == '\\')
            name = c + 1;
    return name;
}

// The gtest filter naming every test written in the file, empty if none.
std::string testsOf(const char* file)
{
    std::string filter;
    const auto* unitTest = ::testing::UnitTest::GetInstance();
    for (int s = 0; s < unitTest->total_test_suite_count(); ++s) {
        const auto* suite = unitTest->GetTestSuite(s);
        for (int t = 0; t < suite->total_test_count(); ++t) {
            const auto* test = suite->GetTestInfo(t);
            if (std::strcmp(fileName(test->file()), file) != 0)
                continue;
            if (!filter.empty())
                filter += ':';
            filter += std::string(suite->name()) + '.' + test->name();
        }
    }
    return filter;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const char* option = "--tests-of=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], option, std::strlen(option)) != 0)
            continue;
        const char* file = argv[i] + std::strlen(option);
        const std::string filter = testsOf(file);
        if (filter.empty()) {
            std::fprintf(stderr, "No test is written in %s\n", file);
            return 1;
        }
        GTEST_FLAG_SET(filter, filter);
    }
    return RUN_ALL_TESTS();
}
