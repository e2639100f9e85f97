// An in-memory settings store for tests: one text per key, with a count of writes.
#pragma once

#include "printing/PrintConfig.h"

#include <QMap>

class MemorySettings : public tarvio::printing::ISettingsText {
public:
    [[nodiscard]] std::optional<QString> readText(const QString& key) const override
    {
        ++reads;
        const auto it = values.find(key);
        return it == values.end() ? std::nullopt : std::optional<QString>(*it);
    }
    void writeText(const QString& key, const QString& text) override
    {
        ++writes;
        values.insert(key, text);
    }

    QMap<QString, QString> values;
    mutable int reads = 0;
    int writes = 0;
};
