// SPDX-License-Identifier: GPL-3.0-or-later
// File names as a system that names files in bytes (Linux and the other
// POSIX systems) holds them. Such a name need not be UTF-8: old cards and
// archives hold names in Latin-1. Qt decodes every name as UTF-8 and
// replaces what is not, so that a file named so could not be opened again.
// These keep every byte instead: the bytes that are valid UTF-8 read as
// their characters, and each other byte as a lone low surrogate, U+DC80 plus
// the byte (so U+DCE9 for the 0xE9 of Latin-1 "é"). Back to bytes, each such
// character gives its byte again, so any name read so names the same file.
// A name held so shows its unreadable bytes as U+FFFD wherever it is
// written as text.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The name that the bytes `bytes` spell.
QString NameFromSystem(QByteArrayView bytes);

// The bytes of `name` for the system: UTF-8, with each U+DC80 to U+DCFF not
// part of a surrogate pair given back as its byte.
QByteArray SystemName(const QString& name);
