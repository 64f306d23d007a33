#pragma once

#include <QByteArray>
#include <QList>

#include <functional>
#include <memory>
#include <vector>

// Undoes the "gzip" or "deflate" codings of an answer piece by piece, with
// zlib, so that a compressed body reaches its file as the bytes of the file
// while it arrives. "deflate" is taken with or without its zlib wrapper, as
// servers send both. Codings stacked on one another are undone in one pass,
// the last applied first, each layer holding one step of output: what a
// piece costs in memory and in stack does not grow with what the server
// sends, and the number of layers is bounded.
class StreamInflater
{
public:
    // Takes decoded bytes as they come, at most OutputStep at a time; false
    // stops the decoding (the taker has said why).
    using Sink = std::function<bool(const char *data, int size)>;
    // A piece of a few kilobytes can stand for many megabytes (a long run
    // of one byte): what it decodes to goes out in steps of this size, so
    // that no more than one step is ever held per layer.
    static const int OutputStep = 64 * 1024;
    // The most codings one body may stack. Real servers apply one; each
    // layer costs a zlib window, and a few hundred layers named in a header
    // of a kilobyte would cost megabytes for nothing. Common clients stop at
    // the same depth.
    static const int MaxLayers = 5;

    StreamInflater();
    ~StreamInflater();

    // Whether this coding (lower case, as the answer names it) can be undone.
    static bool handles(const QByteArray &coding);
    // Starts on a body of this coding; false when it is not one handled.
    bool start(const QByteArray &coding);
    // Starts on a body of these codings, in the order the sender applied
    // them; false when one is not handled, or there are none or more than
    // MaxLayers.
    bool start(const QList<QByteArray> &codings);
    // Appends what the piece decodes to; false when the piece breaks the
    // coding or comes after its end.
    bool feed(const QByteArray &piece, QByteArray *decoded);
    // Hands what the piece decodes to the sink step by step; false when the
    // piece breaks a coding, comes after its end (errorString() says so)
    // or the sink refused a step (errorString() empty). Once it returned
    // false the body is done with: nothing more is decoded.
    bool feed(const QByteArray &piece, const Sink &sink);
    // Every coded stream of the body came to its end: nothing is missing.
    bool isComplete() const;
    // Why feed() failed.
    QString errorString() const;

private:
    struct Stream;
    std::vector<std::unique_ptr<Stream>> m_layers;
    QString m_error;
    bool m_failed = false;
};
