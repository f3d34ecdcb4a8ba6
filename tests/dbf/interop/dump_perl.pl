#!/usr/bin/perl
# Prints the live records of a DBF table as JSON, read by Perl XBase (libdbd-xbase-perl).
# XBase hands back the bytes of text fields; they are decoded with the code page given as the
# second argument (the table's), the rest is normalised as in dump_python.py.
use strict;
use warnings;
use XBase;
use JSON::PP;
use Encode qw(decode);

my ($file, $codepage) = @ARGV;
$codepage ||= 'cp1252';
my $json = JSON::PP->new->canonical->ascii;
my $table = XBase->new($file);
unless ($table) {
    print $json->encode({ error => XBase->errstr });
    exit 0;
}
my @names = $table->field_names;
my @types = $table->field_types;
my @records;
for my $i (0 .. $table->last_record) {
    my ($deleted, @values) = $table->get_record($i);
    next if $deleted;
    my @row;
    for my $k (0 .. $#values) {
        my ($type, $value) = ($types[$k], $values[$k]);
        if (!defined $value) {
            push @row, undef;
        } elsif ($type eq 'C' || $type eq 'M') {
            my $text = decode($codepage, $value);
            $text =~ s/ +\z//;
            push @row, $text;
        } elsif ($type eq 'N' || $type eq 'F') {
            push @row, 0 + $value;
        } elsif ($type eq 'D') {
            push @row, ($value =~ /^(\d{4})(\d\d)(\d\d)$/) ? "$1-$2-$3" : $value;
        } elsif ($type eq 'L') {
            push @row, $value ? JSON::PP::true : JSON::PP::false;
        } else {
            push @row, { hex => unpack('H*', $value) };
        }
    }
    push @records, \@row;
}
print $json->encode({ fields => [map { uc } @names], records => \@records });
