/*
 * Constructs the node record and gives it the passed parent.
 */
#include "grid/treenodedata.h"

TreeNodeData::TreeNodeData(QObject *parent)
{
    setParent(parent);
}
