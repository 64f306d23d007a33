#pragma once

#include <QObject>
#include <QString>

// Lets scripts test whether a resource package is unchanged since it was signed.
class CryptUtils : public QObject
{
    Q_OBJECT
public:
    explicit CryptUtils(QObject *parent = nullptr);

public slots:
    // sigName holds the signer's public key and the signature of the whole
    // package rapName. Any failure gives false.
    static bool checkDigitSignature(const QString &rapName, const QString &sigName);
};
