#pragma once

// Entering each database kind's creators into the kind registry, run once at start-up.
void RegisterMysqlKind();
void RegisterDBFKind();
// Both kinds, MySQL first.
void RegisterKinds();
