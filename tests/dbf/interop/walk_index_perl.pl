#!/usr/bin/perl
# Walks every tag of a production index (".cdx"/".mdx") with Perl XBase's XBase::Index
# (libdbd-xbase-perl) and prints, per tag, its keys in index order with their record numbers as
# JSON. Character keys come back without their trailing blanks; number keys as numbers; date keys
# as their Julian day number (XBase would turn them into text with Time::JulianDay, which Debian
# does not package, so they are read as numbers).
use strict;
use warnings;
use XBase;
use XBase::Index;
use JSON::PP;

my ($dbf, $index) = @ARGV;
my $json = JSON::PP->new->canonical->ascii;
my $table = XBase->new($dbf) or do { print $json->encode({ error => XBase->errstr }); exit 0; };
my $top = XBase::Index->new($index, dbf => $table, type => 'C')
    or do { print $json->encode({ error => XBase::Index->errstr }); exit 0; };
my %tags;
for my $tag ($top->tags) {
    my %opts = (dbf => $table, tag => $tag);
    # The tag's header names its field: a date field is read as its day number.
    my $probe = XBase::Index->new($index, %opts, type => 'C')
        or do { print $json->encode({ error => XBase::Index->errstr }); exit 0; };
    my $type = $table->field_type($probe->{'key_string'}) // '';
    $opts{'type'} = 'N' if $type eq 'D';
    my $walk = XBase::Index->new($index, %opts);
    $walk->prepare_select;
    my @entries;
    while (my ($key, $recno) = $walk->fetch) {
        push @entries, [$type eq 'C' ? "$key" : 0 + $key, 0 + $recno];
    }
    (my $name = $tag) =~ s/\s+$//;
    $tags{$name} = { expression => $probe->{'key_string'}, entries => \@entries };
}
print $json->encode({ tags => \%tags });
