#pragma once

#include <QByteArray>

#include <functional>
#include <memory>

// Undoes the "gzip" or "deflate" coding of an answer piece by piece, with
// zlib, so that a compressed body reaches its file as the bytes of the file
// while it arrives. "deflate" is taken with or without its zlib wrapper, as
// servers send both.
class StreamInflater
{
public:
    // Takes decoded bytes as they come, at most OutputStep at a time; false
    // stops the decoding (the taker has said why).
    using Sink = std::function<bool(const char *data, int size)>;
    // A piece of a few kilobytes can stand for many megabytes (a long run
    // of one byte): what it decodes to goes out in steps of this size, so
    // that no more than one step is ever held.
    static const int OutputStep = 64 * 1024;

    StreamInflater();
    ~StreamInflater();

    // Whether this coding (lower case, as the answer names it) can be undone.
    static bool handles(const QByteArray &coding);
    // Starts on a body of this coding; false when it is not one handled.
    bool start(const QByteArray &coding);
    // Appends what the piece decodes to; false when the piece breaks the
    // coding or comes after its end.
    bool feed(const QByteArray &piece, QByteArray *decoded);
    // Hands what the piece decodes to the sink step by step; false when the
    // piece breaks the coding, comes after its end (errorString() says so)
    // or the sink refused a step (errorString() empty).
    bool feed(const QByteArray &piece, const Sink &sink);
    // The body's coded stream came to its end: nothing is missing.
    bool isComplete() const;
    // Why feed() failed.
    QString errorString() const;

private:
    struct Stream;
    std::unique_ptr<Stream> m_stream;
};
