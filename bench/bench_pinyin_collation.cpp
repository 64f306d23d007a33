// Sorting 100,000 Chinese names with the pinyin collation against SQLite's
// BINARY collation, on one in-memory connection.
#include "data/sqliteextension.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTextCodec>
#include <QVariant>

#include <cstdio>

namespace {

const int nameCount = 100000;

// A GB2312 character: mostly level 1, some level 2 (which the collation looks
// up by reading), as in real customer lists.
QString randomCharacter(QRandomGenerator &random, QTextCodec *gbk)
{
    const bool levelTwo = random.bounded(10) == 0;
    const int lead = levelTwo ? 0xD8 + random.bounded(0xF7 - 0xD8 + 1) : 0xB0 + random.bounded(0xD6 - 0xB0 + 1);
    const int trail = 0xA1 + random.bounded(0xFE - 0xA1 + 1);
    const char bytes[] = { char(lead), char(trail) };
    return gbk->toUnicode(bytes, 2);
}

qint64 sortMilliseconds(QSqlDatabase &db, const QString &collation, QString *first)
{
    qint64 best = -1;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        QSqlQuery query(db);
        query.setForwardOnly(true);
        query.exec(QStringLiteral("SELECT name FROM people ORDER BY name COLLATE %1").arg(collation));
        int rows = 0;
        while (query.next()) {
            if (rows++ == 0)
                *first = query.value(0).toString();
        }
        const qint64 elapsed = timer.elapsed();
        if (rows != nameCount)
            std::printf("unexpected row count %d\n", rows);
        if (best < 0 || elapsed < best)
            best = elapsed;
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
    db.setDatabaseName(QStringLiteral(":memory:"));
    if (!db.open() || !SqliteExtension::install(db)) {
        std::printf("cannot open an SQLite connection with the extension\n");
        return 1;
    }

    QTextCodec *gbk = QTextCodec::codecForName("GBK");
    const QStringList surnames = QString::fromUtf8("王 李 张 刘 陈 杨 黄 赵 吴 周 徐 孙 马 朱 胡 郭 何 高 林 罗 "
                                                   "郑 梁 谢 宋 唐 许 韩 冯 邓 曹 彭 曾 肖 田 董 袁 潘 于 蒋 蔡 "
                                                   "余 杜 叶 程 苏 魏 吕 丁 任 沈 欧阳 司马 诸葛 濮 翟 缪")
                                     .split(QLatin1Char(' '));
    QRandomGenerator random(20240101);
    QSqlQuery query(db);
    query.exec(QStringLiteral("CREATE TABLE people (name TEXT)"));
    db.transaction();
    query.prepare(QStringLiteral("INSERT INTO people VALUES (?)"));
    for (int i = 0; i < nameCount; ++i) {
        QString name = surnames.at(random.bounded(surnames.size()));
        const int given = 1 + random.bounded(2);
        for (int c = 0; c < given; ++c)
            name += randomCharacter(random, gbk);
        query.addBindValue(name);
        query.exec();
    }
    db.commit();

    QString firstPinyin, firstBinary;
    const qint64 pinyin = sortMilliseconds(db, QStringLiteral("pinyin"), &firstPinyin);
    const qint64 binary = sortMilliseconds(db, QStringLiteral("BINARY"), &firstBinary);
    std::printf("%d names: COLLATE pinyin %lld ms (first %s), BINARY %lld ms (first %s), ratio %.2f\n", nameCount,
        static_cast<long long>(pinyin), firstPinyin.toUtf8().constData(), static_cast<long long>(binary),
        firstBinary.toUtf8().constData(), binary > 0 ? double(pinyin) / double(binary) : 0.0);
    return 0;
}
