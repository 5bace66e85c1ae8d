/*
 * Forwards the one-line question to the service that Seam<InputBoxService>::get() returns. The
 * fallback gives up every question, handing back the proposal with ok false.
 */
#include "core/InputBox.h"

namespace {
class NoInputBox : public InputBoxService
{
public:
    QString ask(const QString &, const QString &, const QString &proposal, bool *ok) override
    {
        if (ok)
            *ok = false;
        return proposal;
    }
};
} // namespace

template <>
InputBoxService &Seam<InputBoxService>::fallback()
{
    static NoInputBox service;
    return service;
}

namespace InputBox {

QString ask(const QString &caption, const QString &prompt, const QString &proposal, bool *ok)
{
    // The service always receives a valid pointer; the caller's ok is written only when one is
    // given.
    bool accepted = false;
    QString answer = Seam<InputBoxService>::get().ask(caption, prompt, proposal, &accepted);
    if (ok)
        *ok = accepted;
    return answer;
}

} // namespace InputBox
