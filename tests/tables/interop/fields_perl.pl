#!/usr/bin/perl
# Prints the fields of a DBF table as Perl XBase reads them, as JSON (see fields_python.py).
use strict;
use warnings;
use XBase;
use JSON::PP;

my $json = JSON::PP->new->canonical->ascii;
my $table = XBase->new($ARGV[0]);
unless ($table) {
    print $json->encode({ error => XBase->errstr });
    exit 0;
}
my @names = $table->field_names;
my @types = $table->field_types;
my @lengths = $table->field_lengths;
my @decimals = $table->field_decimals;
my @fields = map { [uc $names[$_], $types[$_], 0 + $lengths[$_], 0 + ($decimals[$_] || 0)] } 0 .. $#names;
print $json->encode({ fields => \@fields });
