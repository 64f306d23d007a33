#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariantList>

// Digests, encodings, GUIDs, a reversible scrambling, byte lists in GBK and
// UTF-8, the clipboard and the pinyin of Chinese text (read from the GBK
// codes of its characters whatever the locale). Safe from any thread.
class StringUtils : public QObject
{
    Q_OBJECT
public:
    explicit StringUtils(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

public slots:
    // Lower-case hexadecimal MD5 of the UTF-8 bytes.
    static QString md5(const QString &text);
    // Full pinyin when py is true, else the initials.
    static QString getPinyinCode(const QString &str, bool py);
    static QString getPinyinCode(const QString &str);
    // At most maxLength initials; below 1: no limit.
    static QString getPinyinCode(const QString &str, int maxLength);
    static QString newGuid();
    // Obfuscation only: the key is built in, so this hides nothing from
    // anyone who has the program.
    static QString simpleEncrypt(const QString &str);
    static QString simpleDecrypt(const QString &str);
    static QVariantList strToGB2312(const QString &value);
    static QString strFromGB2312(const QVariantList &value);
    static QString strFromUTF8(const QVariantList &value);
    static QVariantList strToUTF8(const QString &value);
    static QByteArray strToUTF8ByteArray(const QString &value);
    static QString strToBase64(const QString &value);
    // Without a GUI application nothing happens; from another thread the
    // text is set once the GUI thread gets to it.
    static void copyToClipboard(const QString &str);
};
