/*
 * Puts together the separator help as one string, with the given separator at its head and between
 * the fields of the example table.
 */
#include "app/export/helptext.h"

#include <QStringList>

QString separatorHelpText(const QString &separator) {
    const QString crlf = QStringLiteral("\r\n");
    // Puts the separator between fields only: with ";" the first data row reads 1;Прибор
    // бытовой;12-07-2013;Мясорубка. A separator of several characters goes in whole, and an empty
    // one runs the fields together.
    const auto exampleLine = [&](const QStringList &fields) { return fields.join(separator); };
    // A doubled crlf leaves a blank line. The example's heading states four fields and three
    // records in words, so a field or record added to the rows below needs that sentence changed
    // too, and each row must keep the same number of fields, as rule 4 of the text asks. The
    // separator is joined in rather than filled into a placeholder, so a percent sign in it shows
    // as typed.
    return separator + QStringLiteral(" - Символ-разделитель полей") + crlf + crlf +
           QStringLiteral("В программе допускается вводить данные в виде,") + crlf +
           QStringLiteral("пригодном для импортирования в таблицы, или базы данных.") + crlf +
           crlf + QStringLiteral("Рекомендуется придерживаться следующих правил:") + crlf +
           QStringLiteral("1. Верхняя строка содержит описание полей.") + crlf +
           QStringLiteral("2. Поля разделяются символом-разделителем, единым для всего текста "
                          "(можно менять).") +
           crlf +
           QStringLiteral("3. Символ разделителя уникальный для всего текста (запятая не "
                          "разделитель, т.к. часто присутствует в тексте).") +
           crlf + QStringLiteral("4. Количество полей должно быть одинаковым для всего текста.") +
           crlf + crlf +
           QStringLiteral("ПРИМЕР: четыре поля с тремя введенными записями. Разделитель - ^") +
           crlf + crlf +
           exampleLine({QStringLiteral("Номер п/п"), QStringLiteral("Содержание"),
                        QStringLiteral("Дата"), QStringLiteral("Примечания")}) +
           crlf +
           exampleLine({QStringLiteral("1"), QStringLiteral("Прибор бытовой"),
                        QStringLiteral("12-07-2013"), QStringLiteral("Мясорубка")}) +
           crlf +
           exampleLine({QStringLiteral("2"), QStringLiteral("Прибор электрический"),
                        QStringLiteral("04-09-2013"), QStringLiteral("Утюг")}) +
           crlf +
           exampleLine({QStringLiteral("3"), QStringLiteral("Моющие средства"),
                        QStringLiteral("16-05-2013"), QStringLiteral("Pril")}) +
           crlf + crlf +
           QStringLiteral("При последующем импорте в LibreOffice Calc (или Excell), указать "
                          "символ \"^\".") +
           crlf + crlf + QStringLiteral("Удерживайте клавишу [Alt] для перемещения окна с текстом");
}
