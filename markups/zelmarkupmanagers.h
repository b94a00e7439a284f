#pragma once
// The six markup kinds on their shared family (zelMarkupManagerBase, zelMarkupTag,
// MarkupWidgetGroup): the one include of the tree, its rows, the transform dialog
// and the tests.
#include "markups/zelanglewidget3dmanager.h"
#include "markups/zelcaptionwidgetmanager.h"
#include "markups/zelcontourwidgetmanager.h"
#include "markups/zeldistancewidget3dmanager.h"
#include "markups/zelfiducialwidgetmanager.h"
#include "markups/zellinewidgetmanager.h"
#include "markups/zelmarkupbase.h"
