#pragma once

class TDBObjectFactory;

// The database object factories of both sides, published once at start-up. Not owned here.
struct TDBGlobalStore {
    static TDBObjectFactory* SourceDBFactory;
    static TDBObjectFactory* DestDBFactory;
};
