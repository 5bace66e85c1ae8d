#pragma once

#include <QString>
#include <QStringList>

// The desk calculator's arithmetic, memory and tape, without widgets: the
// window turns its buttons and keyboard keys into press() and shows what
// comes back. Numbers are written with "," whatever the system's format.
class CalcEngine
{
public:
    enum class Key {
        D0, D1, D2, D3, D4, D5, D6, D7, D8, D9, Comma,
        Add, Subtract, Multiply, Divide, Reciprocal, SquareRoot, Percent, Equals,
        ChangeSign, Backspace, ClearEntry, Clear, MemoryAdd, MemorySubtract, MemoryRecall,
    };

    // What a key press asks the window to do besides showing display().
    struct Outcome
    {
        bool beep = false;
        QString error;          // a failed key: shown in an error box
        QStringList logLines;   // finished calculations for the log
    };

    // Results are fitted into this many characters.
    static constexpr int kDisplayWidth = 13;
    // An entry of this many characters takes no further digit.
    static constexpr int kEntryLimit = 12;

    Outcome press(Key key);

    QString display() const { return display_; }
    QString tape() const { return tape_; }
    bool memoryShown() const { return memoryShown_; }
    double memory() const { return memory_; }

    // General form with up to 15 significant digits and "," ("1E20",
    // "0,25"); fitted: the same number in at most width characters,
    // fraction digits dropped first, the exponent form when the whole part
    // does not fit.
    static QString numberText(double value);
    static QString fittedText(double value, int width = kDisplayWidth);
    // The display's text as a number; false when it is none ("-", "").
    static bool readNumber(const QString &text, double *value);

private:
    struct Failure
    {
        QString text;
    };

    void digit(QChar c, Outcome &out);
    void binaryOperator(int code, const QString &caption);
    void unaryOperator(int code);
    void percent();
    void equals();
    void evaluate(bool final, bool clearTape, Outcome &out);
    void operatorEnd(int code, const QString &caption);
    double value() const;
    void showNumber(double value, const QString &text);
    void editDisplay(const QString &text);

    QString display_ = QStringLiteral("0");
    QString tape_;
    double operand_ = 0;
    double savedOperand_ = 0;
    double memory_ = 0;
    int operation_ = 0;
    bool newEntry_ = false;
    bool pendingOperand_ = false;
    bool awaitingOperand_ = false; // a binary operator waits for its second operand
    bool afterResult_ = false;
    bool operatorLast_ = false;
    bool recallPressed_ = false;
    bool memoryShown_ = false;
    // The display shows a computed number: its full value, so that a chain
    // goes on from the result and not from its fitted text.
    bool exact_ = false;
    double exactValue_ = 0;
    Outcome *out_ = nullptr;
};
