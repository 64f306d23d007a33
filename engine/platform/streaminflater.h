#pragma once

#include <QByteArray>

#include <memory>

// Undoes the "gzip" or "deflate" coding of an answer piece by piece, with
// zlib, so that a compressed body reaches its file as the bytes of the file
// while it arrives. "deflate" is taken with or without its zlib wrapper, as
// servers send both.
class StreamInflater
{
public:
    StreamInflater();
    ~StreamInflater();

    // Whether this coding (lower case, as the answer names it) can be undone.
    static bool handles(const QByteArray &coding);
    // Starts on a body of this coding; false when it is not one handled.
    bool start(const QByteArray &coding);
    // Appends what the piece decodes to; false when the piece breaks the
    // coding or comes after its end.
    bool feed(const QByteArray &piece, QByteArray *decoded);
    // The body's coded stream came to its end: nothing is missing.
    bool isComplete() const;
    // Why feed() failed.
    QString errorString() const;

private:
    struct Stream;
    std::unique_ptr<Stream> m_stream;
};
