#pragma once

#include "core/Messages.h"

// The windowed program's boxes, with Portuguese button captions.
class WidgetMessageService : public MessageService
{
public:
    MsgAnswer ask(const MessageRequest &request) override;
};
