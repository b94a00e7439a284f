#pragma once
// The six markup docks, for the main window and the tree.
#include "gui/markups/zelqanglepropertiesdialog.h"
#include "gui/markups/zelqcaptionpropertiesdialog.h"
#include "gui/markups/zelqcontourpropertiesdialog.h"
#include "gui/markups/zelqfiducialpropertiesdialog.h"
#include "gui/markups/zelqlinepropertiesdialog.h"
#include "gui/markups/zelqrulerpropertiesdialog.h"
