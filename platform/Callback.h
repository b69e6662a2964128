// One-argument callbacks: a held plain function (free or static member), and the
// owning slots that keep them.
#pragma once

#include <new>

template <class Arg> class CCallback {
public:
    virtual ~CCallback() = default;
    // A new heap copy holding the same function; null when the allocation fails.
    virtual CCallback* Clone() const = 0;
    virtual void Invoke(Arg argument) const = 0;
};

template <class Arg> class CFunctionCallback final : public CCallback<Arg> {
public:
    using Function = void (*)(Arg);
    explicit CFunctionCallback(Function function)
        : m_function(function)
    {
    }
    CCallback<Arg>* Clone() const override { return new (std::nothrow) CFunctionCallback(m_function); }
    void Invoke(Arg argument) const override
    {
        if (m_function)
            m_function(argument);
    }

private:
    Function m_function;
};

// Stores a clone of `callback` in `slot` (null stays null) after deleting the
// slot's old callback. Storing a slot into itself does nothing.
template <class Arg> void StoreCallback(CCallback<Arg>*& slot, const CCallback<Arg>* callback)
{
    if (callback == slot)
        return;
    delete slot;
    slot = callback ? callback->Clone() : nullptr;
}

// Invokes the callback in a slot when there is one.
template <class Arg, class Value> void InvokeCallback(const CCallback<Arg>* slot, Value&& argument)
{
    if (slot)
        slot->Invoke(static_cast<Value&&>(argument));
}
