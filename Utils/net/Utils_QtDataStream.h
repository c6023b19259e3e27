#pragma once
#include "Utils/core/Utils_DateTime.h"
#include <QByteArray>
#include <cstdint>

// Fields of Qt's binary data stream (QDataStream, version 5 and later,
// big-endian, double precision), as the WSJT-X protocol and the log network
// carry them.
//
// Every reader takes the whole datagram, the 0-based position of the field
// and an output, and returns the position just behind the field. A field
// that reaches beyond the end of the buffer is an error: nothing is read
// past the end, the output is zero (empty) and the returned position lies
// beyond the buffer's length, so a caller that compares positions with the
// length stops there.
qsizetype ReadQtUInt8(const QByteArray& buffer, qsizetype pos, uint8_t& value);
qsizetype ReadQtBool(const QByteArray& buffer, qsizetype pos, bool& value);  // any non-zero byte is true
qsizetype ReadQtInt32(const QByteArray& buffer, qsizetype pos, int32_t& value);
qsizetype ReadQtUInt32(const QByteArray& buffer, qsizetype pos, uint32_t& value);
qsizetype ReadQtUInt64(const QByteArray& buffer, qsizetype pos, uint64_t& value);
// Eight bytes in reversed order into an 8-byte variable: a signed 64-bit
// number, or the bits of a double.
qsizetype ReadQtInt64(const QByteArray& buffer, qsizetype pos, int64_t& value);
qsizetype ReadQtInt64(const QByteArray& buffer, qsizetype pos, double& value);
// A byte array: 32-bit length, then the bytes; the null length 0xFFFFFFFF
// and the length 0 both read as an empty array.
qsizetype ReadQtByteArray(const QByteArray& buffer, qsizetype pos, QByteArray& value);
// A QDateTime: Julian day (64-bit), milliseconds since midnight (32-bit)
// and the time-spec byte, followed by an offset (time spec 2) or a time zone
// (time spec 3), which are skipped. The wall time is taken unchanged. A Julian
// day that is no date of the years 1 to 9999 (a null date among them)
// throws EZrException "<day> Julian cannot be represented as a DateTime".
qsizetype ReadQtDateTime(const QByteArray& buffer, qsizetype pos, TDateTime& value);

// Writers append one field.
void WriteQtInt32(QByteArray& buffer, int32_t value);
void WriteQtUInt32(QByteArray& buffer, uint32_t value);
void WriteQtDouble(QByteArray& buffer, double value);
void WriteQtBool(QByteArray& buffer, bool value);
void WriteQtUInt64(QByteArray& buffer, uint64_t value);
// A QDateTime of the wall time `value` with the time-spec byte `timeSpec`
// (1 UTC, as the WSJT-X protocol writes); no offset or zone follows.
void WriteQtDateTime(QByteArray& buffer, TDateTime value, uint8_t timeSpec = 1);
// A non-empty array: its length and bytes; an empty one: the null length
// 0xFFFFFFFF and nothing else.
void WriteQtByteArray(QByteArray& buffer, const QByteArray& value);
