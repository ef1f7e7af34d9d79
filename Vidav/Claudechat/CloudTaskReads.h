// The store reads' side the Virare cards reach: once Virare is off its cloud tasks no longer want the chat
// store read. The read cycle answers it.
#pragma once

#include "ZovirOrez/Support/Port.h"

namespace vidav {

class CloudTaskReads : public virtual PortProvider {
public:
    virtual ~CloudTaskReads() = default;
    /// Cloud tasks left the consumers of the store reads.
    virtual void dropCloudTasksConsumer() = 0;
};

} // namespace vidav
