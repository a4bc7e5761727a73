// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/LineList.h"
#include "CoreTestSupport.h"

namespace {

// Checks how a LineList splits text, moves and appends lines, and numbers them by their place in
// the file. Each test builds its own lists and compares their whole contents through LinesOf,
// which copies every line into a byte array of its own, in order.
QList<QByteArray> LinesOf(const LineList& list)
{
    QList<QByteArray> lines;
    for (qsizetype i = 0; i < list.Count(); ++i)
        lines.append(list.Line(i).toByteArray());
    return lines;
}

TEST(LineList, SplitsAtCrLfAndCrLfAndStopsAtNul)
{
    using L = QList<QByteArray>;
    // A final break adds no empty line after it. CR LF is one break but LF CR is two, so "a\n\rb"
    // has an empty line in the middle. The texts with a NUL give their length, as QByteArray would
    // otherwise stop at it.
    const struct {
        QByteArray text;
        L expected;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"\n", {""}},
        {"a\nb\rc\r\nd", {"a", "b", "c", "d"}},
        {QByteArray("a\nb\0c\nd", 7), {"a", "b"}},
        {QByteArray("\0a\nb", 4), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LinesOf(LineList::FromText(c.text)), c.expected) << c.text.toStdString();
}

TEST(LineList, MovesLinesBetweenListsWithoutLosingText)
{
    LineList source = LineList::FromText("a\nb\nc");
    LineList target;
    target.Append("h");
    EXPECT_EQ(source.MoveFrontTo(target, 2), 2);
    // Asking for more lines than are left moves what there is and returns that count: here 1, not
    // 5.
    EXPECT_EQ(source.MoveFrontTo(target, 5), 1);
    source = LineList();  // the moved lines must outlive their source
    EXPECT_EQ(LinesOf(target), (QList<QByteArray>{"h", "a", "b", "c"}));
}

// Lines appended share blocks of text: a copy of the list, a list that lines
// were moved from and one cleared each append on without writing over the
// lines of another, short lines and lines longer than a block alike.
TEST(LineList, AppendedLinesKeepTheirTextWhateverIsAppendedAfter)
{
    const QByteArray longLine(40000, 'x');
    LineList first;
    QList<QByteArray> expected;
    for (int i = 0; i < 3000; ++i) {
        const QByteArray line = i % 1000 == 7 ? longLine + QByteArray::number(i) : "  <name>" + QByteArray::number(i);
        first.Append(line);
        expected.append(line);
    }
    LineList copy = first;
    LineList moved;
    first.MoveFrontTo(moved, 10);
    first.Append("first");
    copy.Append("copy");
    moved.Append("moved");
    LineList cleared = first;
    cleared.Clear();
    cleared.Append("");
    cleared.Append("cleared");
    EXPECT_EQ(LinesOf(copy), expected + QList<QByteArray>{"copy"});
    EXPECT_EQ(LinesOf(moved), expected.first(10) + QList<QByteArray>{"moved"});
    EXPECT_EQ(LinesOf(first), expected.mid(10) + QList<QByteArray>{"first"});
    EXPECT_EQ(LinesOf(cleared), (QList<QByteArray>{"", "cleared"}));
}

TEST(LineList, LineNumbersCountTheFilesOwnBreaks)
{
    LineList list = LineList::FromText("uno\r\n\r\n  \ndos\rtres\n\r\ncuatro");
    list.RemoveEmptyLines();
    ASSERT_EQ(LinesOf(list), (QList<QByteArray>{"uno", "dos", "tres", "cuatro"}));
    EXPECT_EQ(list.LineNumberInFile(0), 1);
    EXPECT_EQ(list.LineNumberInFile(1), 4);
    EXPECT_EQ(list.LineNumberInFile(2), 5);
    EXPECT_EQ(list.LineNumberInFile(3), 7);
}

}  // namespace
